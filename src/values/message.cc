#include "values/message.h"

#include "values/cbor_size.h"

#include <cmath>
#include <cstring>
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

// Decodes a CBOR body in one linear pass, building the value as it goes, without recursion:
// refuses nesting deeper than kNestingLimit (a tag counts as a level), cut items, trailing
// bytes, and everything the JSON library's own CBOR reader refuses. The values come out as that
// reader builds them: unsigned integers as number_unsigned, negative ones as number_integer,
// every float as a double, tags dropped, the last of duplicate map keys kept. Strings are
// copied in one piece.
class CborDecoder {
 public:
  CborDecoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  Message Decode() {
    Message root;
    for (;;) {
      if (pos_ == size_) Fail("unexpected end of data");
      const std::size_t head = pos_;
      const std::uint8_t initial = data_[pos_++];
      if (initial == 0xFF) {
        EndIndefinite(head);
      } else if (ExpectsKey()) {
        if ((initial >> 5) != 3) Fail(head, "map key is not a text");
        Message key;
        Item(head, initial, key);
        levels_.back().key = std::move(*key.get_ptr<Message::string_t*>());
      } else if (!Item(head, initial, Slot(root))) {
        continue;
      }
      if (ItemDone()) break;
    }
    if (pos_ != size_) Fail("trailing bytes after the data item");
    return root;
  }

 private:
  enum class Kind : std::uint8_t { kArray, kMap, kTag };

  struct Level {
    Message* container;       // the array or map; for a tag, the place of the tagged item
    std::uint64_t remaining;  // items still to come; unused when indefinite
    Kind kind;
    bool indefinite;
    bool atKey;       // indefinite map: the next item is a key
    std::string key;  // map: the key read, waiting for its value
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

  // Where the next item goes. Earlier places stay valid: a container only grows once the
  // levels below it are closed, and map members do not move.
  Message& Slot(Message& root) {
    if (levels_.empty()) return root;
    Level& top = levels_.back();
    switch (top.kind) {
      case Kind::kArray: {
        auto& items = *top.container->get_ptr<Message::array_t*>();
        items.emplace_back();
        return items.back();
      }
      case Kind::kMap:
        return (*top.container->get_ptr<Message::object_t*>())[std::move(top.key)];
      default:
        return *top.container;
    }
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

  // The next `count` bytes, which must be there.
  const std::uint8_t* Take(std::uint64_t count) {
    if (size_ - pos_ < count) Fail("unexpected end of data");
    const std::uint8_t* at = data_ + pos_;
    pos_ += static_cast<std::size_t>(count);
    return at;
  }

  void Enter(std::size_t head, Level level) {
    if (levels_.size() >= kNestingLimit) Fail(head, "nesting deeper than 1024 levels");
    levels_.push_back(std::move(level));
  }

  // Reads the item that starts with `initial` into `slot`. Returns true when the item is
  // complete, false when it opened a level whose contents follow.
  bool Item(std::size_t head, std::uint8_t initial, Message& slot) {
    const auto major = static_cast<std::uint8_t>(initial >> 5);
    const auto info = static_cast<std::uint8_t>(initial & 0x1F);
    if (major == 7) return Simple(head, info, slot);
    if (info >= 28 && info <= 30) Fail(head, "reserved additional information");
    const bool indefinite = info == 31;
    if (indefinite && major != 2 && major != 3 && major != 4 && major != 5) {
      Fail(head, "indefinite length on an integer or tag");
    }
    const std::uint64_t argument = indefinite ? 0 : Argument(info);
    switch (major) {
      case 0:
        slot = static_cast<Message::number_unsigned_t>(argument);
        return true;
      case 1:
        if (argument > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          Fail(head, "negative integer below -2^63");
        }
        slot = static_cast<Message::number_integer_t>(-1) -
               static_cast<Message::number_integer_t>(argument);
        return true;
      case 2: {
        Bytes bytes;
        if (indefinite) {
          Chunks(major, [&bytes](const std::uint8_t* at, std::size_t count) {
            bytes.insert(bytes.end(), at, at + count);
          });
        } else {
          const std::uint8_t* at = Take(argument);
          bytes.assign(at, at + argument);
        }
        slot = Message::binary(std::move(bytes));
        return true;
      }
      case 3: {
        std::string text;
        if (indefinite) {
          Chunks(major, [&text](const std::uint8_t* at, std::size_t count) {
            text.append(reinterpret_cast<const char*>(at), count);
          });
        } else {
          const std::uint8_t* at = Take(argument);
          text.assign(reinterpret_cast<const char*>(at), static_cast<std::size_t>(argument));
        }
        slot = std::move(text);
        return true;
      }
      case 4:
        if (indefinite) {
          Enter(head, {&slot, 0, Kind::kArray, true, false, {}});
          slot = Message::array();
          return false;
        }
        if (argument > size_ - pos_) Fail("unexpected end of data");
        Enter(head, {&slot, argument, Kind::kArray, false, false, {}});
        slot = Message::array();
        if (argument != 0) return false;
        levels_.pop_back();
        return true;
      case 5:
        if (indefinite) {
          Enter(head, {&slot, 0, Kind::kMap, true, true, {}});
          slot = Message::object();
          return false;
        }
        if (argument > (size_ - pos_) / 2) Fail("unexpected end of data");
        Enter(head, {&slot, argument * 2, Kind::kMap, false, false, {}});
        slot = Message::object();
        if (argument != 0) return false;
        levels_.pop_back();
        return true;
      default:  // 6, a tag
        // The library's reader refuses the one-byte tag heads it takes for other uses.
        if (info <= 5 || (info >= 21 && info <= 23)) Fail(head, "unsupported tag");
        Enter(head, {&slot, 1, Kind::kTag, false, false, {}});
        return false;
    }
  }

  bool Simple(std::size_t head, std::uint8_t info, Message& slot) {
    switch (info) {
      case 20:
        slot = false;
        return true;
      case 21:
        slot = true;
        return true;
      case 22:
        slot = nullptr;
        return true;
      case 25:
        slot = HalfFloat(static_cast<unsigned>(Argument(info)));
        return true;
      case 26: {
        const auto bits = static_cast<std::uint32_t>(Argument(info));
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        slot = static_cast<double>(value);
        return true;
      }
      case 27: {
        const std::uint64_t bits = Argument(info);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        slot = value;
        return true;
      }
      default:
        Fail(head, "unsupported simple value");
    }
  }

  static double HalfFloat(unsigned half) {
    const unsigned exponent = (half >> 10) & 0x1F;
    const unsigned mantissa = half & 0x3FF;
    double value = 0;
    if (exponent == 0) {
      value = std::ldexp(mantissa, -24);
    } else if (exponent == 31) {
      value = mantissa == 0 ? std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::quiet_NaN();
    } else {
      value = std::ldexp(mantissa + 1024, static_cast<int>(exponent) - 25);
    }
    return (half & 0x8000) != 0 ? -value : value;
  }

  // The chunks of an indefinite-length byte or text string, handed to `append`: definite
  // strings of the same major type up to the break.
  template <typename Append>
  void Chunks(std::uint8_t major, Append&& append) {
    for (;;) {
      if (pos_ == size_) Fail("unexpected end of data");
      const std::size_t head = pos_;
      const std::uint8_t initial = data_[pos_++];
      if (initial == 0xFF) return;
      const auto info = static_cast<std::uint8_t>(initial & 0x1F);
      if ((initial >> 5) != major || info >= 28) Fail(head, "invalid chunk of a string");
      const std::uint64_t count = Argument(info);
      const std::uint8_t* at = Take(count);
      append(at, static_cast<std::size_t>(count));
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

// Writes the CBOR of a value in one pass, checking the nesting as it goes down: definite
// lengths, the smallest head for every argument, a double as float32 when that is exact, NaN
// and the infinities as half floats, a byte string's subtype as its tag, the members of a map
// in the order of their keys.
template <typename Out>
class CborEncoder {
 public:
  explicit CborEncoder(Out& out) : out_(out) {}

  // `value` lies at nesting level `depth` (the outermost value is level 1).
  void Encode(const Message& value, std::size_t depth) {
    switch (value.type()) {
      case Message::value_t::null:
        out_.push_back(0xF6);
        break;
      case Message::value_t::boolean:
        out_.push_back(*value.get_ptr<const Message::boolean_t*>() ? 0xF5 : 0xF4);
        break;
      case Message::value_t::number_integer: {
        const std::int64_t number = *value.get_ptr<const Message::number_integer_t*>();
        if (number >= 0) {
          Head(0, static_cast<std::uint64_t>(number));
        } else {
          Head(1, static_cast<std::uint64_t>(-1 - number));
        }
        break;
      }
      case Message::value_t::number_unsigned:
        Head(0, *value.get_ptr<const Message::number_unsigned_t*>());
        break;
      case Message::value_t::number_float:
        Float(*value.get_ptr<const Message::number_float_t*>());
        break;
      case Message::value_t::string:
        Text(*value.get_ptr<const Message::string_t*>());
        break;
      case Message::value_t::binary: {
        const auto& bytes = *value.get_ptr<const Message::binary_t*>();
        if (bytes.has_subtype()) Head(6, bytes.subtype(), /*wide=*/true);
        Head(2, bytes.size());
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        break;
      }
      case Message::value_t::array: {
        if (depth > kNestingLimit) throw SerializationError(kTooDeep);
        const auto& items = *value.get_ptr<const Message::array_t*>();
        Head(4, items.size());
        for (const Message& item : items) Encode(item, depth + 1);
        break;
      }
      case Message::value_t::object: {
        if (depth > kNestingLimit) throw SerializationError(kTooDeep);
        const auto& members = *value.get_ptr<const Message::object_t*>();
        Head(5, members.size());
        for (const auto& [key, member] : members) {
          Text(key);
          Encode(member, depth + 1);
        }
        break;
      }
      default:  // a discarded value writes nothing
        break;
    }
  }

 private:
  // A head of `major` type with `argument`: inside the first byte when below 24, else in the
  // fewest of 1, 2, 4 or 8 bytes. `wide` (a tag) never puts the argument in the first byte.
  void Head(std::uint8_t major, std::uint64_t argument, bool wide = false) {
    const auto type = static_cast<std::uint8_t>(major << 5);
    if (argument < 24 && !wide) {
      out_.push_back(static_cast<std::uint8_t>(type | argument));
    } else if (argument <= 0xFF) {
      out_.push_back(type | 24);
      BigEndian(argument, 1);
    } else if (argument <= 0xFFFF) {
      out_.push_back(type | 25);
      BigEndian(argument, 2);
    } else if (argument <= 0xFFFFFFFF) {
      out_.push_back(type | 26);
      BigEndian(argument, 4);
    } else {
      out_.push_back(type | 27);
      BigEndian(argument, 8);
    }
  }

  void BigEndian(std::uint64_t value, std::size_t width) {
    for (std::size_t i = width; i-- > 0;) {
      out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  }

  void Text(const std::string& text) {
    Head(3, text.size());
    out_.insert(out_.end(), text.begin(), text.end());
  }

  void Float(double number) {
    if (std::isnan(number)) {
      out_.insert(out_.end(), {0xF9, 0x7E, 0x00});
    } else if (std::isinf(number)) {
      out_.insert(out_.end(), {0xF9, static_cast<std::uint8_t>(number > 0 ? 0x7C : 0xFC), 0x00});
    } else if (number >= static_cast<double>(std::numeric_limits<float>::lowest()) &&
               number <= static_cast<double>(std::numeric_limits<float>::max()) &&
               static_cast<double>(static_cast<float>(number)) == number) {
      const auto single = static_cast<float>(number);
      std::uint32_t bits = 0;
      std::memcpy(&bits, &single, sizeof bits);
      out_.push_back(0xFA);
      BigEndian(bits, 4);
    } else {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &number, sizeof bits);
      out_.push_back(0xFB);
      BigEndian(bits, 8);
    }
  }

  Out& out_;
};

template <typename Out>
void EncodeAppend(const Message& value, Out& out) {
  const std::size_t before = out.size();
  try {
    out.reserve(before + CborSizeBound(value));
    CborEncoder<Out>(out).Encode(value, 1);
  } catch (...) {
    out.resize(before);
    throw;
  }
}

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

void EncodeCborAppend(const Message& value, Bytes& out) { EncodeAppend(value, out); }

void EncodeCborAppend(const Message& value, PooledBytes& out) { EncodeAppend(value, out); }

Message DecodeCbor(const std::uint8_t* data, std::size_t size) {
  return CborDecoder(data, size).Decode();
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
