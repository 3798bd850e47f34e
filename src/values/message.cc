#include "values/message.h"

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

namespace values {
namespace {

constexpr char kTooDeep[] = "Message nested deeper than 1024 levels";

[[noreturn]] void ThrowNotAnInteger() { throw ConversionError("Not an integer"); }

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

std::string Base64Url(const Bytes& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const std::size_t n = bytes.size();
  std::string text((n / 3) * 4 + (n % 3 == 0 ? 0 : n % 3 + 1), '\0');
  std::size_t out = 0;
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    text[out++] = kAlphabet[(group >> 18) & 0x3F];
    text[out++] = kAlphabet[(group >> 12) & 0x3F];
    text[out++] = kAlphabet[(group >> 6) & 0x3F];
    text[out++] = kAlphabet[group & 0x3F];
  }
  if (i < n) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (i + 1 < n) group |= std::uint32_t{bytes[i + 1]} << 8;
    text[out++] = kAlphabet[(group >> 18) & 0x3F];
    text[out++] = kAlphabet[(group >> 12) & 0x3F];
    if (i + 1 < n) text[out++] = kAlphabet[(group >> 6) & 0x3F];
  }
  return text;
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

// One linear pass over the item heads of a CBOR body, refusing before the library's recursive
// reader runs: nesting deeper than kNestingLimit (a tag counts as a level, since the reader
// recurses on it as on an array), cut items, trailing bytes, and everything the reader cannot
// decode or would decode wrongly. Byte and text string contents are skipped, not read.
class CborScanner {
 public:
  CborScanner(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  void Scan() {
    levels_.reserve(8);
    for (;;) {
      if (pos_ == size_) Fail("unexpected end of data");
      const std::size_t head = pos_;
      const std::uint8_t initial = data_[pos_++];
      if (initial == 0xFF) {
        EndIndefinite(head);
      } else {
        if (ExpectsKey() && (initial >> 5) != 3) Fail(head, "map key is not a text");
        if (!Item(head, initial)) continue;
      }
      if (ItemDone()) break;
    }
    if (pos_ != size_) Fail("trailing bytes after the data item");
  }

 private:
  enum class Kind : std::uint8_t { kArray, kMap, kTag };

  struct Level {
    std::uint64_t remaining;  // items still to come; unused when indefinite
    Kind kind;
    bool indefinite;
    bool atKey;  // indefinite map: the next item is a key
  };

  [[noreturn]] void Fail(std::size_t at, const char* reason) const {
    throw SerializationError("Invalid CBOR at byte " + std::to_string(at) + ": " + reason);
  }
  [[noreturn]] void Fail(const char* reason) const { Fail(pos_, reason); }

  bool ExpectsKey() const {
    if (levels_.empty()) return false;
    const Level& top = levels_.back();
    if (top.kind != Kind::kMap) return false;
    return top.indefinite ? top.atKey : top.remaining % 2 == 0;
  }

  // The argument of a head with additional information `info` (below 28).
  std::uint64_t Argument(std::uint8_t info) {
    if (info < 24) return info;
    const std::size_t width = std::size_t{1} << (info - 24);
    if (size_ - pos_ < width) Fail("unexpected end of data");
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | data_[pos_++];
    return value;
  }

  void Skip(std::uint64_t count) {
    if (size_ - pos_ < count) Fail("unexpected end of data");
    pos_ += static_cast<std::size_t>(count);
  }

  void Enter(std::size_t head, Level level) {
    if (levels_.size() >= kNestingLimit) Fail(head, "nesting deeper than 1024 levels");
    levels_.push_back(level);
  }

  // Reads the item that starts with `initial`. Returns true when the item is complete, false
  // when it opened a level whose contents follow.
  bool Item(std::size_t head, std::uint8_t initial) {
    const auto major = static_cast<std::uint8_t>(initial >> 5);
    const auto info = static_cast<std::uint8_t>(initial & 0x1F);
    if (major == 7) return Simple(head, info);
    if (info >= 28 && info <= 30) Fail(head, "reserved additional information");
    const bool indefinite = info == 31;
    if (indefinite && major != 2 && major != 3 && major != 4 && major != 5) {
      Fail(head, "indefinite length on an integer or tag");
    }
    const std::uint64_t argument = indefinite ? 0 : Argument(info);
    switch (major) {
      case 0:
        return true;
      case 1:
        if (argument > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          Fail(head, "negative integer below -2^63");
        }
        return true;
      case 2:
      case 3:
        if (indefinite) {
          Chunks(major);
        } else {
          Skip(argument);
        }
        return true;
      case 4:
        if (indefinite) {
          Enter(head, {0, Kind::kArray, true, false});
          return false;
        }
        if (argument > size_ - pos_) Fail("unexpected end of data");
        if (argument == 0) {
          Enter(head, {0, Kind::kArray, false, false});
          levels_.pop_back();
          return true;
        }
        Enter(head, {argument, Kind::kArray, false, false});
        return false;
      case 5:
        if (indefinite) {
          Enter(head, {0, Kind::kMap, true, true});
          return false;
        }
        if (argument > (size_ - pos_) / 2) Fail("unexpected end of data");
        if (argument == 0) {
          Enter(head, {0, Kind::kMap, false, false});
          levels_.pop_back();
          return true;
        }
        Enter(head, {argument * 2, Kind::kMap, false, false});
        return false;
      default:  // 6, a tag
        // The reader refuses the one-byte tag heads it takes for other uses.
        if (info <= 5 || (info >= 21 && info <= 23)) Fail(head, "unsupported tag");
        Enter(head, {1, Kind::kTag, false, false});
        return false;
    }
  }

  bool Simple(std::size_t head, std::uint8_t info) {
    switch (info) {
      case 20:  // false
      case 21:  // true
      case 22:  // null
        return true;
      case 25:
        Skip(2);
        return true;
      case 26:
        Skip(4);
        return true;
      case 27:
        Skip(8);
        return true;
      default:
        Fail(head, "unsupported simple value");
    }
  }

  // The chunks of an indefinite-length byte or text string: definite strings of the same major
  // type up to the break.
  void Chunks(std::uint8_t major) {
    for (;;) {
      if (pos_ == size_) Fail("unexpected end of data");
      const std::size_t head = pos_;
      const std::uint8_t initial = data_[pos_++];
      if (initial == 0xFF) return;
      const auto info = static_cast<std::uint8_t>(initial & 0x1F);
      if ((initial >> 5) != major || info >= 28) Fail(head, "invalid chunk of a string");
      Skip(Argument(info));
    }
  }

  void EndIndefinite(std::size_t head) {
    if (levels_.empty() || !levels_.back().indefinite) {
      Fail(head, "break outside an indefinite-length item");
    }
    const Level& top = levels_.back();
    if (top.kind == Kind::kMap && !top.atKey) Fail(head, "map key without a value");
    levels_.pop_back();
  }

  // Accounts for one complete item in the levels above it. Returns true when the outermost
  // item is complete.
  bool ItemDone() {
    while (!levels_.empty()) {
      Level& top = levels_.back();
      if (top.indefinite) {
        top.atKey = !top.atKey;
        return false;
      }
      if (--top.remaining != 0) return false;
      levels_.pop_back();
    }
    return true;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::vector<Level> levels_;
};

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

}  // namespace

std::int32_t ToInt32(const Message& value) { return ToInteger<std::int32_t>(value); }
std::int64_t ToInt64(const Message& value) { return ToInteger<std::int64_t>(value); }
std::uint32_t ToUInt32(const Message& value) { return ToInteger<std::uint32_t>(value); }
std::uint64_t ToUInt64(const Message& value) { return ToInteger<std::uint64_t>(value); }

std::string ToText(const Message& value) {
  if (value.is_string()) return *value.get_ptr<const Message::string_t*>();
  if (value.is_binary()) return Base64Url(*value.get_ptr<const Message::binary_t*>());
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
      throw ConversionError("Not a bool");
  }
}

const Message& Member(const Message& object, std::string_view key) {
  if (!object.is_object()) throw ConversionError("Not an object");
  const auto& members = *object.get_ptr<const Message::object_t*>();
  const auto found = members.find(key);
  if (found == members.end()) {
    throw ConversionError("Key '" + std::string(key) + "' not found");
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

Bytes EncodeCbor(const Message& value) {
  Bytes out;
  EncodeCborAppend(value, out);
  return out;
}

void EncodeCborAppend(const Message& value, Bytes& out) {
  VisitNested(value, [](const Message&) {});
  Message::to_cbor(value, out);
}

Message DecodeCbor(const std::uint8_t* data, std::size_t size) {
  CborScanner(data, size).Scan();
  try {
    return Message::from_cbor(data, data + size, /*strict=*/true, /*allow_exceptions=*/true,
                              Message::cbor_tag_handler_t::ignore);
  } catch (const Message::exception& error) {
    throw SerializationError(error.what());
  }
}

Message ParseJsonText(std::string_view text) {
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
  if (!hasBytes) return value.dump(kCompact, ' ', false, Message::error_handler_t::replace);

  // Rare: only then pay for a copy in which every byte string is replaced by its text.
  Message shown = value;
  const auto showBytes = [](Message& node) {
    if (node.is_binary()) node = Base64Url(*node.get_ptr<const Message::binary_t*>());
  };
  showBytes(shown);
  VisitNested(shown, showBytes);
  return shown.dump(kCompact, ' ', false, Message::error_handler_t::replace);
}

}  // namespace values
