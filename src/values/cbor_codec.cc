#include "values/cbor_codec.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "values/cbor_head.h"
#include "values/cbor_size.h"
#include "values/utf.h"

namespace values {
namespace cbor {
namespace {

// A natural number in base 10^9 digits, least significant first: enough arithmetic to write
// bignums, decimal fractions and bigfloats as decimal text.
class Decimal {
 public:
  explicit Decimal(const std::string& digits) {
    for (std::size_t end = digits.size(); end > 0;) {
      const std::size_t begin = end > 9 ? end - 9 : 0;
      limbs_.push_back(static_cast<std::uint32_t>(std::stoul(digits.substr(begin, end - begin))));
      end = begin;
    }
  }
  Decimal() = default;

  // this = this × factor + add.
  void MultiplyAdd(std::uint32_t factor, std::uint32_t add) {
    std::uint64_t carry = add;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t value = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(value % kBase);
      carry = value / kBase;
    }
    for (; carry != 0; carry /= kBase) limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
  }

  // this = this × base^count, for base 2 or 5, in steps that keep each factor below 2^32.
  void MultiplyByPower(std::uint32_t base, std::int64_t count) {
    const std::int64_t step = base == 2 ? 29 : 13;  // 2^29 and 5^13 fit 32 bits
    std::uint32_t stepFactor = 1;
    for (std::int64_t i = 0; i < step; ++i) stepFactor *= base;
    for (; count >= step; count -= step) MultiplyAdd(stepFactor, 0);
    std::uint32_t rest = 1;
    for (; count > 0; --count) rest *= base;
    MultiplyAdd(rest, 0);
  }

  // Without leading zeros; "0" for zero.
  std::string Text() const {
    std::size_t top = limbs_.size();
    while (top > 0 && limbs_[top - 1] == 0) --top;
    if (top == 0) return "0";
    std::string text = std::to_string(limbs_[top - 1]);
    for (std::size_t i = top - 1; i-- > 0;) {
      const std::string part = std::to_string(limbs_[i]);
      text.append(9 - part.size(), '0');
      text += part;
    }
    return text;
  }

 private:
  static constexpr std::uint64_t kBase = 1000000000;
  std::vector<std::uint32_t> limbs_;
};

// The digits of a decimal text with an optional "-".
struct SignedDigits {
  bool negative;
  std::string digits;
};

SignedDigits Split(const std::string& number) {
  const bool negative = !number.empty() && number[0] == '-';
  std::string digits = number.substr(negative ? 1 : 0);
  const std::size_t first = digits.find_first_not_of('0');
  digits.erase(0, first == std::string::npos ? digits.size() : first);
  return {negative, digits.empty() ? "0" : digits};
}

// `digits` × 10^-shift as plain decimal text without trailing zeros after the point.
std::string PlaceDecimalPoint(std::string digits, std::size_t shift) {
  if (shift == 0) return digits;
  if (digits.size() <= shift) digits.insert(0, shift + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - shift);
  std::string fraction = digits.substr(digits.size() - shift);
  const std::size_t last = fraction.find_last_not_of('0');
  fraction.erase(last == std::string::npos ? 0 : last + 1);
  return fraction.empty() ? whole : whole + "." + fraction;
}

}  // namespace

Message SimpleValue(std::uint8_t info, std::uint64_t argument) {
  switch (info) {
    case 20:
      return false;
    case 21:
      return true;
    case 22:
    case 23:  // undefined
      return nullptr;
    case 25:
      return HalfFloat(static_cast<std::uint16_t>(argument));
    case 26: {
      const auto bits = static_cast<std::uint32_t>(argument);
      float value = 0;
      std::memcpy(&value, &bits, sizeof value);
      return static_cast<double>(value);
    }
    case 27: {
      double value = 0;
      std::memcpy(&value, &argument, sizeof value);
      return value;
    }
    default:
      return Message(Message::value_t::discarded);
  }
}

double HalfFloat(std::uint16_t half) {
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

Message NegativeInteger(std::uint64_t argument) {
  if (argument <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<Message::number_integer_t>(-1) -
           static_cast<Message::number_integer_t>(argument);
  }
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(argument >> (8 * (7 - i)));
  return BignumText(bytes, sizeof bytes, /*negative=*/true);
}

std::string BignumText(const std::uint8_t* data, std::size_t size, bool negative) {
  Decimal number;
  for (std::size_t i = 0; i < size; ++i) number.MultiplyAdd(256, data[i]);
  if (!negative) return number.Text();
  number.MultiplyAdd(1, 1);
  return "-" + number.Text();
}

std::string DecimalFractionText(const std::string& mantissa, std::int64_t exponent, int base) {
  SignedDigits number = Split(mantissa);
  std::string text;
  if (exponent >= 0) {
    if (base == 10) {
      text = number.digits == "0"
                 ? "0"
                 : number.digits + std::string(static_cast<std::size_t>(exponent), '0');
    } else {
      Decimal value(number.digits);
      value.MultiplyByPower(2, exponent);
      text = value.Text();
    }
  } else if (base == 10) {
    text = PlaceDecimalPoint(number.digits, static_cast<std::size_t>(-exponent));
  } else {
    // m × 2^-k = m × 5^k × 10^-k.
    Decimal value(number.digits);
    value.MultiplyByPower(5, -exponent);
    text = PlaceDecimalPoint(value.Text(), static_cast<std::size_t>(-exponent));
  }
  return number.negative && text != "0" ? "-" + text : text;
}

}  // namespace cbor

namespace {

constexpr char kTooDeep[] = "Message nested deeper than 1024 levels";
constexpr char kNotUtf8[] = "Text is not valid UTF-8";

// Decodes a CBOR body in one linear pass, building the value as it goes, without recursion.
// Strings are copied in one piece; a definite array reserves its elements at once, which is
// safe because an announced count is first checked against the bytes that are left: every
// element not yet begun, at every level, takes at least one of them.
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
      } else {
        Begin();
        if (ExpectsKey() && (initial >> 5) == 3) {
          std::string& key = levels_.back().key;
          key.clear();
          ReadString(head, initial, key);
        } else if (!Item(head, initial, Slot(root))) {
          continue;
        }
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
    // map: a key that is not a text, while it is being read
    std::unique_ptr<Message> keyValue;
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

  // An item of the innermost level begins: one fewer promised.
  void Begin() {
    if (!levels_.empty() && !levels_.back().indefinite) --promised_;
  }

  // Where the next item goes. Earlier places stay valid: arrays are reserved whole or grow only
  // once the levels below them are closed, and map members do not move.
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
        if (ExpectsKey()) {
          top.keyValue = std::make_unique<Message>();
          return *top.keyValue;
        }
        return (*top.container->get_ptr<Message::object_t*>())[std::move(top.key)];
      default:
        return *top.container;
    }
  }

  // The argument of a head with additional information `info` (below 28).
  std::uint64_t Argument(std::uint8_t info) {
    if (info < kCborArgumentFollows) return info;
    const std::size_t width = CborArgumentWidth(info);
    if (size_ - pos_ < width) Fail("unexpected end of data");
    const std::uint64_t value = LoadCborArgument(data_ + pos_, width);
    pos_ += width;
    return value;
  }

  // The next `count` bytes, which must be there.
  const std::uint8_t* Take(std::uint64_t count) {
    if (size_ - pos_ < count) Fail("unexpected end of data");
    const std::uint8_t* at = data_ + pos_;
    pos_ += static_cast<std::size_t>(count);
    return at;
  }

  std::uint8_t Peek() {
    if (pos_ == size_) Fail("unexpected end of data");
    return data_[pos_];
  }

  void Enter(std::size_t head, Level level) {
    if (levels_.size() >= kNestingLimit) Fail(head, "nesting deeper than 1024 levels");
    if (!level.indefinite) {
      const std::size_t left = size_ - pos_;
      if (promised_ > left || level.remaining > left - promised_) Fail("unexpected end of data");
      promised_ += static_cast<std::size_t>(level.remaining);
    }
    levels_.push_back(std::move(level));
  }

  // Reads the item that starts with `initial` into `slot`. Returns true when the item is
  // complete, false when it opened a level whose contents follow.
  bool Item(std::size_t head, std::uint8_t initial, Message& slot) {
    const auto major = static_cast<std::uint8_t>(initial >> 5);
    const auto info = static_cast<std::uint8_t>(initial & 0x1F);
    if (info >= 28 && info <= 30) Fail(head, "reserved additional information");
    if (major == 7) return Simple(head, info, slot);
    const bool indefinite = info == 31;
    if (indefinite && major != 2 && major != 3 && major != 4 && major != 5) {
      Fail(head, "indefinite length on an integer or tag");
    }
    switch (major) {
      case 0:
        slot = static_cast<Message::number_unsigned_t>(Argument(info));
        return true;
      case 1:
        slot = cbor::NegativeInteger(Argument(info));
        return true;
      case 2: {
        Bytes bytes;
        ReadString(head, initial, bytes);
        slot = Message::binary(std::move(bytes));
        return true;
      }
      case 3: {
        std::string text;
        ReadString(head, initial, text);
        slot = std::move(text);
        return true;
      }
      case 4: {
        const std::uint64_t count = indefinite ? 0 : Argument(info);
        Enter(head, {&slot, count, Kind::kArray, indefinite, false, {}, nullptr});
        slot = Message::array();
        if (indefinite) return false;
        slot.get_ptr<Message::array_t*>()->reserve(static_cast<std::size_t>(count));
        if (count != 0) return false;
        levels_.pop_back();
        return true;
      }
      case 5: {
        const std::uint64_t count = indefinite ? 0 : Argument(info);
        if (count > (size_ - pos_) / 2) Fail("unexpected end of data");
        Enter(head, {&slot, count * 2, Kind::kMap, indefinite, indefinite, {}, nullptr});
        slot = Message::object();
        if (indefinite || count != 0) return false;
        levels_.pop_back();
        return true;
      }
      default:  // 6, a tag
        return Tag(head, Argument(info), slot);
    }
  }

  bool Tag(std::size_t head, std::uint64_t tag, Message& slot) {
    if (levels_.size() >= kNestingLimit) Fail(head, "nesting deeper than 1024 levels");
    if ((tag == 2 || tag == 3) && (Peek() >> 5) == 2) {
      slot = Bignum(tag == 3);
      return true;
    }
    if ((tag == 4 || tag == 5) && DecimalFraction(head, tag == 4 ? 10 : 2, slot)) return true;
    Enter(head, {&slot, 1, Kind::kTag, false, false, {}, nullptr});
    return false;
  }

  // The byte string at the current position as a bignum's decimal text.
  std::string Bignum(bool negative) {
    const std::size_t head = pos_;
    Bytes bytes;
    ReadString(head, data_[pos_++], bytes);
    if (bytes.size() > cbor::kBignumLimit) Fail(head, "bignum longer than 1024 bytes");
    return cbor::BignumText(bytes.data(), bytes.size(), negative);
  }

  // The integer (major type 0 or 1) at the current position as decimal text; for any other
  // item nothing is read and the text is empty.
  std::string IntegerText() {
    const std::uint8_t initial = Peek();
    const auto major = initial >> 5;
    if ((major != 0 && major != 1) || (initial & 0x1F) >= 28) return {};
    ++pos_;
    const std::uint64_t argument = Argument(initial & 0x1F);
    if (major == 0) return std::to_string(argument);
    const Message value = cbor::NegativeInteger(argument);
    return value.is_string() ? *value.get_ptr<const Message::string_t*>()
                             : std::to_string(value.get<std::int64_t>());
  }

  // Tag 4 or 5 on [exponent, mantissa] with an integer exponent and an integer or bignum
  // mantissa: writes the value's decimal text into `slot`. For any other content nothing is
  // read and the answer is false: the tag is then dropped like any other.
  bool DecimalFraction(std::size_t head, int base, Message& slot) {
    const std::size_t start = pos_;
    const std::uint8_t array = Peek();
    if (array != 0x82 && array != 0x9F) return false;
    // The tag and the array are two levels.
    if (levels_.size() + 2 > kNestingLimit) Fail(head, "nesting deeper than 1024 levels");
    ++pos_;
    const std::string exponentText = IntegerText();
    if (exponentText.empty()) return Restore(start);
    std::string mantissa = IntegerText();
    if (mantissa.empty()) {
      const std::uint8_t initial = Peek();
      if (initial != 0xC2 && initial != 0xC3) return Restore(start);
      if (levels_.size() + 3 > kNestingLimit) Fail(head, "nesting deeper than 1024 levels");
      ++pos_;
      if ((Peek() >> 5) != 2) return Restore(start);
      mantissa = Bignum(initial == 0xC3);
    }
    if (array == 0x9F && Peek() != 0xFF) return Restore(start);
    if (array == 0x9F) ++pos_;
    const bool negative = exponentText[0] == '-';
    const std::size_t digits = exponentText.size() - (negative ? 1 : 0);
    if (digits > 4 || std::stoll(exponentText) > cbor::kExponentLimit ||
        std::stoll(exponentText) < -cbor::kExponentLimit) {
      Fail(head, "exponent beyond 1100");
    }
    slot = cbor::DecimalFractionText(mantissa, std::stoll(exponentText), base);
    return true;
  }

  bool Restore(std::size_t position) {
    pos_ = position;
    return false;
  }

  bool Simple(std::size_t head, std::uint8_t info, Message& slot) {
    if (info == 24) Fail(head, "unsupported simple value");
    const std::uint64_t argument = info > 24 ? Argument(info) : 0;
    slot = cbor::SimpleValue(info, argument);
    if (slot.is_discarded()) Fail(head, "unsupported simple value");
    return true;
  }

  // Appends a piece of a string to `out`; text must be valid UTF-8 piece by piece.
  void Append(std::size_t head, const std::uint8_t* at, std::size_t count, std::string& out) {
    const std::string_view piece(reinterpret_cast<const char*>(at), count);
    if (!IsValidUtf8(piece)) Fail(head, "text is not valid UTF-8");
    out.append(piece);
  }
  void Append(std::size_t, const std::uint8_t* at, std::size_t count, Bytes& out) {
    out.insert(out.end(), at, at + count);
  }

  // The byte or text string whose head `initial` was read at `head`: definite, or
  // indefinite with definite chunks of the same major type up to the break.
  template <typename Out>
  void ReadString(std::size_t head, std::uint8_t initial, Out& out) {
    const auto major = static_cast<std::uint8_t>(initial >> 5);
    const auto info = static_cast<std::uint8_t>(initial & 0x1F);
    if (info >= 28 && info <= 30) Fail(head, "reserved additional information");
    if (info != 31) {
      const std::uint64_t count = Argument(info);
      Append(head, Take(count), static_cast<std::size_t>(count), out);
      return;
    }
    for (;;) {
      if (pos_ == size_) Fail("unexpected end of data");
      const std::size_t chunk = pos_;
      const std::uint8_t chunkInitial = data_[pos_++];
      if (chunkInitial == 0xFF) return;
      const auto chunkInfo = static_cast<std::uint8_t>(chunkInitial & 0x1F);
      if ((chunkInitial >> 5) != major || chunkInfo >= 28) Fail(chunk, "invalid chunk of a string");
      const std::uint64_t count = Argument(chunkInfo);
      Append(chunk, Take(count), static_cast<std::size_t>(count), out);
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
      if (top.keyValue) {
        top.key = ToText(*top.keyValue);
        top.keyValue.reset();
        if (top.key.size() > keyTextLeft_) Fail("map keys that are not texts too long as texts");
        keyTextLeft_ -= top.key.size();
      }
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
  // Items announced by definite heads and not yet begun, at every level.
  std::size_t promised_ = 0;
  // What the texts of further map keys that are not texts may take.
  std::size_t keyTextLeft_ = size_ * cbor::kKeyTextFactor + cbor::kKeyTextSlack;
  std::vector<Level> levels_;
};

// Writes the CBOR of a value in one pass, checking the nesting as it goes down.
template <typename Out>
class CborEncoder {
 public:
  explicit CborEncoder(Out& out) : out_(out) {}

  // `value` lies at nesting level `depth` (the outermost value is level 1).
  void Encode(const Message& value, std::size_t depth) {
    switch (value.type()) {
      case Message::value_t::null:
        out_.push_back(kCborNull);
        break;
      case Message::value_t::boolean:
        out_.push_back(*value.get_ptr<const Message::boolean_t*>() ? kCborTrue : kCborFalse);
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
  // fewest of 1, 2, 4 or 8 bytes.
  void Head(std::uint8_t major, std::uint64_t argument) {
    if (argument < kCborArgumentFollows) {
      out_.push_back(CborInitial(major, static_cast<std::uint8_t>(argument)));
      return;
    }
    std::uint8_t head[kMostCborHeadSize];
    out_.insert(out_.end(), head, PutLongCborHead(head, major, argument));
  }

  void BigEndian(std::uint64_t value, std::size_t width) {
    for (std::size_t i = width; i-- > 0;) {
      out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  }

  void Text(const std::string& text) {
    if (!IsValidUtf8(text)) throw SerializationError(kNotUtf8);
    Head(3, text.size());
    out_.insert(out_.end(), text.begin(), text.end());
  }

  // NaN never equals itself, so it always takes 64 bits, its own bits kept.
  void Float(double number) {
    const bool fitsFloat =
        std::isinf(number) || (std::fabs(number) <= std::numeric_limits<float>::max() &&
                               static_cast<double>(static_cast<float>(number)) == number);
    if (fitsFloat) {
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

}  // namespace values
