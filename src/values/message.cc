#include "values/message.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "values/base64.h"

namespace values {
namespace {

constexpr char kTooDeep[] = "Message nested deeper than 1024 levels";

[[noreturn]] void ThrowNotAnInteger() { throw conversion_error("Not an integer"); }

// Floating numbers are cut toward zero; NaN gives 0 and everything beyond the range of T,
// infinities included, saturates, so no cast ever sees a value T cannot hold.
template <typename T>
T FloatToInteger(double value) {
  if (std::isnan(value)) return 0;
  const double cut = std::trunc(value);
  // 2^digits: the first value above the range of T, exact in a double for every width.
  constexpr double kAbove = 2.0 * static_cast<double>(T{1} << (std::numeric_limits<T>::digits - 1));
  if (cut >= kAbove) return std::numeric_limits<T>::max();
  if (cut < static_cast<double>(std::numeric_limits<T>::min())) {
    return std::numeric_limits<T>::min();
  }
  return static_cast<T>(cut);
}

// A decimal integer with an optional sign and nothing else; a value outside T is refused.
template <typename T>
T TextToInteger(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) ThrowNotAnInteger();
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') ThrowNotAnInteger();
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) ThrowNotAnInteger();
    magnitude = magnitude * 10 + digit;
  }
  const auto max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  if (negative) {
    const std::uint64_t limit = std::is_signed_v<T> ? max + 1 : 0;
    if (magnitude > limit) ThrowNotAnInteger();
    return static_cast<T>(std::uint64_t{0} - magnitude);
  }
  if (magnitude > max) ThrowNotAnInteger();
  return static_cast<T>(magnitude);
}

template <typename T>
T ToInteger(const Message& value) {
  switch (value.type()) {
    case Message::value_t::number_integer:
      return static_cast<T>(*value.get_ptr<const Message::number_integer_t*>());
    case Message::value_t::number_unsigned:
      return static_cast<T>(*value.get_ptr<const Message::number_unsigned_t*>());
    case Message::value_t::number_float:
      return FloatToInteger<T>(*value.get_ptr<const Message::number_float_t*>());
    case Message::value_t::boolean:
      return *value.get_ptr<const Message::boolean_t*>() ? 1 : 0;
    case Message::value_t::string:
      return TextToInteger<T>(*value.get_ptr<const Message::string_t*>());
    default:
      ThrowNotAnInteger();
  }
}

std::string BytesText(const Message::binary_t& bytes) {
  return Base64Url(bytes.data(), bytes.size());
}

// Calls `visit` on every value below `root`, in document order, without recursion. Throws
// SerializationError when an array or object lies deeper than kNestingLimit (`root` is level 1).
template <typename Json, typename Visit>
void VisitNested(Json& root, Visit&& visit) {
  if (!root.is_structured() || root.empty()) return;
  using Iterator = decltype(root.begin());
  struct Level {
    Iterator next;
    Iterator end;
  };
  std::vector<Level> levels;
  levels.reserve(8);
  levels.push_back({root.begin(), root.end()});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.end) {
      levels.pop_back();
      continue;
    }
    Json& child = *level.next;
    ++level.next;
    visit(child);
    if (child.is_structured()) {
      if (levels.size() >= kNestingLimit) throw SerializationError(kTooDeep);
      if (!child.empty()) levels.push_back({child.begin(), child.end()});
    }
  }
}

// The library's DOM builder with a depth counter: refusing to open level kNestingLimit + 1
// makes the parser stop at once.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Message> {
 public:
  using json_sax_dom_parser::json_sax_dom_parser;

  bool start_object(std::size_t size) { return Enter() && json_sax_dom_parser::start_object(size); }
  bool start_array(std::size_t size) { return Enter() && json_sax_dom_parser::start_array(size); }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }

 private:
  bool Enter() {
    if (depth_ == kNestingLimit) return false;
    ++depth_;
    return true;
  }

  std::size_t depth_ = 0;
};

// Whether `literal` is a number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view literal) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < literal.size() && literal[i] >= '0' && literal[i] <= '9') ++i;
    return i - start;
  };
  if (i < literal.size() && literal[i] == '-') ++i;
  const std::size_t first = i;
  const std::size_t whole = digits();
  if (whole == 0 || (whole > 1 && literal[first] == '0')) return false;
  if (i < literal.size() && literal[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
    ++i;
    if (i < literal.size() && (literal[i] == '+' || literal[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == literal.size();
}

// Whether the number `literal` lies beyond what its kind holds: an integer beyond 64 bits
// (either sign), any other number beyond the range of a double. A number that only underflows
// towards zero is not beyond.
bool BeyondRange(std::string_view literal) {
  const char* begin = literal.data();
  const char* end = begin + literal.size();
  const std::size_t exponentAt = literal.find_first_of("eE");
  if (exponentAt == std::string_view::npos && literal.find('.') == std::string_view::npos) {
    std::int64_t signedValue = 0;
    if (std::from_chars(begin, end, signedValue).ec == std::errc()) return false;
    std::uint64_t unsignedValue = 0;
    return std::from_chars(begin, end, unsignedValue).ec != std::errc();
  }
  double value = 0;
  if (std::from_chars(begin, end, value).ec != std::errc::result_out_of_range) return false;
  // Out of range one way or the other: it overflows when its first significant digit stands at
  // or above the units place once the exponent is applied.
  const std::string_view mantissa = literal.substr(0, exponentAt);
  long long exponent = 0;
  if (exponentAt != std::string_view::npos) {
    std::string_view text = literal.substr(exponentAt + 1);
    if (text[0] == '+') text.remove_prefix(1);
    if (std::from_chars(text.data(), text.data() + text.size(), exponent).ec != std::errc()) {
      return text[0] != '-';  // an exponent beyond 64 bits decides alone
    }
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t significant = mantissa.find_first_of("123456789");
  if (significant == std::string_view::npos) return false;
  const long long place = significant < point ? static_cast<long long>(point - significant) - 1
                                              : -static_cast<long long>(significant - point);
  return exponent >= -place;
}

// `text` with every number literal that lies beyond its range put in quotes, outside texts and
// comments, so that the parser keeps it as a text; nullopt when there is none.
std::optional<std::string> QuoteNumbersBeyondRange(std::string_view text) {
  std::optional<std::string> quoted;
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      i = std::min(text.find('\n', i), text.size());
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = i;
      while (end < text.size() && text[end] != '\0' &&
             std::strchr("+-0123456789.eE", text[end]) != nullptr) {
        ++end;
      }
      const std::string_view literal = text.substr(i, end - i);
      if (IsJsonNumber(literal) && BeyondRange(literal)) {
        if (!quoted) quoted.emplace();
        quoted->append(text.substr(copied, i - copied)).append("\"").append(literal).append("\"");
        copied = end;
      }
      i = end;
    } else {
      ++i;
    }
  }
  if (quoted) quoted->append(text.substr(copied));
  return quoted;
}

// The library writes the hexadecimal digits of its escapes in lowercase and DEL as it is; the
// reference writes uppercase digits and escapes DEL.
std::string WithReferenceEscapes(std::string text) {
  if (text.find('\\') == std::string::npos && text.find('\x7F') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x7F') {
      out += "\\u007F";
    } else if (c == '\\' && i + 1 < text.size()) {
      out += c;
      out += text[++i];
      if (text[i] != 'u') continue;
      for (std::size_t k = 0; k < 4 && i + 1 < text.size(); ++k) {
        const char digit = text[++i];
        out += digit >= 'a' && digit <= 'f' ? static_cast<char>(digit - 'a' + 'A') : digit;
      }
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::int32_t ToInt32(const Message& value) { return ToInteger<std::int32_t>(value); }
std::int64_t ToInt64(const Message& value) { return ToInteger<std::int64_t>(value); }
std::uint32_t ToUInt32(const Message& value) { return ToInteger<std::uint32_t>(value); }
std::uint64_t ToUInt64(const Message& value) { return ToInteger<std::uint64_t>(value); }

std::string ToText(const Message& value) {
  if (value.is_string()) return *value.get_ptr<const Message::string_t*>();
  if (value.is_binary()) return BytesText(*value.get_ptr<const Message::binary_t*>());
  return DumpCompact(value);
}

bool ToBool(const Message& value) {
  switch (value.type()) {
    case Message::value_t::boolean:
      return *value.get_ptr<const Message::boolean_t*>();
    case Message::value_t::number_integer:
      return *value.get_ptr<const Message::number_integer_t*>() != 0;
    case Message::value_t::number_unsigned:
      return *value.get_ptr<const Message::number_unsigned_t*>() != 0;
    default:
      throw conversion_error("Not a bool");
  }
}

const Message& Member(const Message& object, std::string_view key) {
  if (!object.is_object()) throw conversion_error("Not an object");
  const auto& members = *object.get_ptr<const Message::object_t*>();
  const auto found = members.find(key);
  if (found == members.end()) {
    throw conversion_error("Key '" + std::string(key) + "' not found");
  }
  return found->second;
}

bool HasMember(const Message& object, std::string_view key) {
  if (!object.is_object()) return false;
  const auto& members = *object.get_ptr<const Message::object_t*>();
  return members.find(key) != members.end();
}

bool IsEmptyValue(const Message& value) {
  switch (value.type()) {
    case Message::value_t::string:
      return value.get_ptr<const Message::string_t*>()->empty();
    case Message::value_t::binary:
      return value.get_ptr<const Message::binary_t*>()->empty();
    case Message::value_t::array:
    case Message::value_t::object:
      return value.empty();
    default:
      return false;
  }
}

Message ByteString(Bytes bytes) { return Message::binary(std::move(bytes)); }

Message ByteString(const std::uint8_t* data, std::size_t size) {
  return Message::binary(Bytes(data, data + size));
}

Message ParseJsonText(std::string_view original) {
  const std::optional<std::string> quoted = QuoteNumbersBeyondRange(original);
  const std::string_view text = quoted ? std::string_view(*quoted) : original;
  Message result;
  DepthLimitedBuilder builder(result, /*allow_exceptions_=*/true);
  bool complete = false;
  try {
    complete = Message::sax_parse(text.data(), text.data() + text.size(), &builder,
                                  Message::input_format_t::json, /*strict=*/true,
                                  /*ignore_comments=*/true);
  } catch (const Message::exception& error) {
    throw SerializationError(error.what());
  }
  if (!complete) throw SerializationError(kTooDeep);
  return result;
}

std::string DumpCompact(const Message& value) {
  constexpr int kCompact = -1;
  bool hasBytes = value.is_binary();
  VisitNested(value, [&hasBytes](const Message& node) { hasBytes = hasBytes || node.is_binary(); });
  if (!hasBytes) {
    return WithReferenceEscapes(
        value.dump(kCompact, ' ', false, Message::error_handler_t::replace));
  }

  // Rare: only then pay for a copy in which every byte string is replaced by its text.
  Message shown = value;
  const auto showBytes = [](Message& node) {
    if (node.is_binary()) node = BytesText(*node.get_ptr<const Message::binary_t*>());
  };
  showBytes(shown);
  VisitNested(shown, showBytes);
  return WithReferenceEscapes(shown.dump(kCompact, ' ', false, Message::error_handler_t::replace));
}

}  // namespace values
