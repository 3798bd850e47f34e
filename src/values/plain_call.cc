#include "values/plain_call.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>

#include "values/call_reply.h"
#include "values/cbor_codec.h"
#include "values/date_value.h"
#include "values/utf.h"
#include "values/variant_convert.h"

namespace values {
namespace {

using component::Variant;

// The date members in the order of PlainParameter::date.
constexpr std::string_view kDateFields[6] = {"year", "month", "day", "hour", "minute", "second"};

// Drops the high half and reads the rest as two's complement: 0x100000005 gives 5, 0xFFFFFFFF
// gives -1.
std::int32_t Low32Bits(std::uint64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// A UTF-16 text record that is all ASCII, written as its CBOR text string, as the message form
// would encode it; false (nothing written) for any other text.
bool AppendAsciiText(const Variant& v, GatherBuffer& out) {
  const auto count = static_cast<std::int32_t>(v.buffer.count);
  if (v.buffer.text == nullptr || count < 1) {
    out.Head(3, 0);
    return true;
  }
  const char16_t* units = v.buffer.text;
  const auto size = static_cast<std::size_t>(count);
  std::uint8_t* const start = out.Reserve(kMostCborHeadSize + size);
  std::uint8_t* at = PutCborHead(start, 3, size);
  for (std::size_t i = 0; i < size; ++i) {
    if (units[i] >= 0x80) return false;
    at[i] = static_cast<std::uint8_t>(units[i]);
  }
  out.Commit(at + size);
  return true;
}

// Copies the constant `run` to `at` and answers the byte after it.
template <std::size_t N>
std::uint8_t* Put(std::uint8_t* at, const std::uint8_t (&run)[N]) {
  // N covers the whole array, so a run must be a byte array, not a string literal, whose
  // terminating zero would be copied too.
  std::memcpy(at, run, N);
  return at + N;
}

// The head of a CBOR integer.
std::uint8_t* PutInteger(std::uint8_t* at, std::int64_t value) {
  return value >= 0 ? PutCborHead(at, 0, static_cast<std::uint64_t>(value))
                    : PutCborHead(at, 1, static_cast<std::uint64_t>(-1 - value));
}

// Reads CBOR items that are in the encoder's own form, refusing anything else.
class PlainReader {
 public:
  PlainReader(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

  std::size_t Position() const { return pos; }
  const std::uint8_t* At(std::size_t at) const { return data + at; }
  bool AtEnd() const { return pos == size; }
  // Cannot wrap, because `pos` moves only after a check that the bytes are there.
  std::size_t Left() const { return size - pos; }

  // A head of any major type but 7 in its shortest form, definite.
  bool Head(std::uint8_t& major, std::uint64_t& argument) {
    if (pos == size) return false;
    const std::uint8_t initial = data[pos++];
    major = static_cast<std::uint8_t>(initial >> 5);
    const auto info = static_cast<std::uint8_t>(initial & 0x1F);
    if (major == kCborSimple || major == kCborTag || info < kCborArgumentFollows) {
      argument = info;
      return true;
    }
    if (info > kCborLongestArgument) return false;
    const std::size_t width = CborArgumentWidth(info);
    if (Left() < width) return false;
    argument = LoadCborArgument(data + pos, width);
    pos += width;
    // A wider head than the argument needs is not the encoder's.
    return ShortestCborArgument(argument, width);
  }

  // `count` bytes that must be there.
  bool Take(std::uint64_t count, const std::uint8_t*& at) {
    // Compares with what is left instead of adding to `pos`, where a huge count from the input
    // could overflow.
    if (Left() < count) return false;
    at = data + pos;
    pos += static_cast<std::size_t>(count);
    return true;
  }

  // A text string, not checked: for a key that is compared with ASCII names, which only valid
  // UTF-8 can equal.
  bool Key(std::string_view& text) {
    std::uint8_t major = 0;
    std::uint64_t length = 0;
    const std::uint8_t* at = nullptr;
    if (!Head(major, length) || major != 3 || !Take(length, at)) return false;
    text = std::string_view(reinterpret_cast<const char*>(at), static_cast<std::size_t>(length));
    return true;
  }

  // A text string, valid UTF-8.
  bool Text(std::string_view& text) { return Key(text) && IsValidUtf8(text); }

  // An integer of major type 0 or 1, as its low 32 bits; a negative one below -2^63 is not
  // plain (the decoder refuses it).
  bool Integer(std::uint8_t major, std::uint64_t argument, std::int32_t& value) const {
    if (major == 0) {
      value = Low32Bits(argument);
      return true;
    }
    if (major != 1 ||
        argument > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return false;
    }
    // The complement equals -1 - argument in two's complement: argument 4 gives -5.
    value = Low32Bits(~argument);
    return true;
  }

 private:
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
};

// {"year": ..., ...}: integer members with keys in ascending order, each once.
bool ReadDate(PlainReader& reader, PlainParameter& parameter) {
  std::uint8_t major = 0;
  std::uint64_t count = 0;
  // A member takes at least two bytes, one for the key and one for the value, so a larger count
  // cannot be met and is refused before the loop.
  if (!reader.Head(major, count) || major != 5 || count > reader.Left() / 2) return false;
  std::string_view previous;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string_view key;
    // Strictly ascending order also rules out duplicate keys. The first key is exempt, because an
    // empty one would not compare greater than the initial empty `previous`.
    if (!reader.Text(key) || (i != 0 && !(previous < key))) return false;
    previous = key;
    std::uint64_t argument = 0;
    std::int32_t value = 0;
    if (!reader.Head(major, argument) || !reader.Integer(major, argument, value)) return false;
    // An unknown key is accepted once its value has been checked, and has no effect. A field that
    // is not named keeps the value it came in with.
    for (std::size_t field = 0; field < 6; ++field) {
      if (key == kDateFields[field]) parameter.date[field] = value;
    }
  }
  parameter.kind = PlainParameter::Kind::kDate;
  return true;
}

bool ReadParameter(PlainReader& reader, PlainParameter& parameter) {
  std::uint8_t major = 0;
  std::uint64_t argument = 0;
  if (!reader.Head(major, argument)) return false;
  switch (major) {
    case 0:
    case 1:
      parameter.kind = PlainParameter::Kind::kInteger;
      return reader.Integer(major, argument, parameter.integer);
    case 2:
      parameter.kind = PlainParameter::Kind::kBytes;
      parameter.size = static_cast<std::size_t>(argument);
      return reader.Take(argument, parameter.data);
    case 3: {
      const std::uint8_t* at = nullptr;
      if (!reader.Take(argument, at)) return false;
      if (!IsValidUtf8(std::string_view(reinterpret_cast<const char*>(at),
                                        static_cast<std::size_t>(argument)))) {
        return false;
      }
      parameter.kind = PlainParameter::Kind::kText;
      parameter.data = at;
      parameter.size = static_cast<std::size_t>(argument);
      return true;
    }
    case 5: {
      if (argument == 0) {
        parameter.kind = PlainParameter::Kind::kEmpty;
        return true;
      }
      std::string_view key;
      if (argument != 1 || !reader.Key(key)) return false;
      if (key == "date") return ReadDate(reader, parameter);
      if (key != "binary") return false;
      if (!reader.Head(major, argument) || major != 2) return false;
      parameter.kind = PlainParameter::Kind::kBinary;
      parameter.size = static_cast<std::size_t>(argument);
      return reader.Take(argument, parameter.data);
    }
    case 7:
      // Only false, true and null: floats and the other simple values are the general path's.
      {
        // The head of a simple value carries it in its first byte.
        const std::uint8_t item = CborInitial(kCborSimple, static_cast<std::uint8_t>(argument));
        parameter.boolean = item == kCborTrue;
        parameter.kind =
            item == kCborNull ? PlainParameter::Kind::kNull : PlainParameter::Kind::kBool;
        return item == kCborNull || item == kCborTrue || item == kCborFalse;
      }
    default:
      return false;
  }
}

// Whether the parameter at the reader is a byte string of at least `least` bytes, and where its
// bytes begin; they need not be there.
bool LargeBytesAhead(PlainReader probe, std::size_t least, BytesSpan& span) {
  std::uint8_t major = 0;
  std::uint64_t argument = 0;
  if (!probe.Head(major, argument)) return false;
  if (major == kCborMap) {
    std::string_view key;
    if (argument != 1 || !probe.Key(key) || key != "binary" || !probe.Head(major, argument)) {
      return false;
    }
  }
  if (major != kCborBytes || argument < least) return false;
  span = {probe.Position(), argument};
  return true;
}

}  // namespace

std::optional<BytesSpan> FindLargeParameter(const std::uint8_t* body, std::size_t available,
                                            std::size_t least) {
  PlainReader reader(body, available);
  std::uint8_t major = 0;
  std::uint64_t argument = 0;
  if (!reader.Head(major, argument) || major != kCborMap || argument != 3) return std::nullopt;
  for (int member = 0; member < 3; ++member) {
    std::string_view key;
    if (!reader.Key(key)) return std::nullopt;
    if (key != "params") {
      // "metNumber" and "type".
      if (!reader.Head(major, argument) || major != kCborUnsigned) return std::nullopt;
      continue;
    }
    if (!reader.Head(major, argument) || major != kCborArray) return std::nullopt;
    for (std::uint64_t i = 0; i < argument; ++i) {
      BytesSpan span;
      if (LargeBytesAhead(reader, least, span)) return span;
      PlainParameter skipped;
      if (!ReadParameter(reader, skipped)) return std::nullopt;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// The three members may come in any order. At most `kept` parameters are stored, but all of them
// are checked, and `supplied` holds the full number.
bool ParsePlainCall(const std::uint8_t* body, std::size_t size, std::int32_t callType,
                    PlainCall& call, std::size_t kept) {
  // Clearing makes the later resize create every parameter anew, so a reused `call` carries over
  // no old values.
  call.parameters.clear();
  call.supplied = 0;
  PlainReader reader(body, size);
  std::uint8_t major = 0;
  std::uint64_t argument = 0;
  if (!reader.Head(major, argument) || major != 5 || argument != 3) return false;
  bool seenType = false;
  bool seenMethod = false;
  bool seenParams = false;
  for (int member = 0; member < 3; ++member) {
    std::string_view key;
    if (!reader.Key(key)) return false;
    // A repeated key fails its seen test and ends in the final else. With exactly three members
    // and each key accepted once, finishing the loop proves that all three were there.
    if (key == "type" && !seenType) {
      seenType = true;
      if (!reader.Head(major, argument) || major != 0 ||
          argument != static_cast<std::uint64_t>(callType))
        return false;
    } else if (key == "metNumber" && !seenMethod) {
      seenMethod = true;
      if (!reader.Head(major, argument) || major != 0 ||
          argument > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
      }
      call.method = static_cast<std::int32_t>(argument);
    } else if (key == "params" && !seenParams) {
      seenParams = true;
      const std::size_t start = reader.Position();
      // Every item takes at least one byte: a count beyond the bytes left is not reserved.
      if (!reader.Head(major, argument) || major != 4 || argument > reader.Left()) return false;
      call.supplied = static_cast<std::size_t>(argument);
      // With five parameters supplied and `kept` 2, two are stored and `supplied` is 5.
      call.parameters.resize(std::min(call.supplied, kept));
      for (PlainParameter& parameter : call.parameters) {
        if (!ReadParameter(reader, parameter)) return false;
      }
      // The surplus must still be read: one that is not plain makes the whole call not plain, and
      // the reader has to get past them to reach the next key and the end of `params`.
      for (std::size_t i = call.parameters.size(); i < call.supplied; ++i) {
        PlainParameter checked;
        if (!ReadParameter(reader, checked)) return false;
      }
      // The range takes in the array's own head, so it is a complete CBOR item.
      call.params = reader.At(start);
      call.paramsSize = reader.Position() - start;
    } else {
      return false;
    }
  }
  // Bytes after the map make the call not plain.
  return reader.AtEnd();
}

void PlainParameterToVariant(const PlainParameter& parameter, Variant& v, std::uint8_t* copied) {
  switch (parameter.kind) {
    case PlainParameter::Kind::kEmpty:
      v.type = component::kTypeEmpty;
      return;
    case PlainParameter::Kind::kNull:
      v.type = component::kTypeNull;
      return;
    case PlainParameter::Kind::kBool:
      v.type = component::kTypeBool;
      v.boolValue = parameter.boolean ? 1 : 0;
      return;
    case PlainParameter::Kind::kInteger:
      v.type = component::kTypeInt32;
      v.int32Value = parameter.integer;
      return;
    case PlainParameter::Kind::kText:
      TextToVariant(std::string_view(reinterpret_cast<const char*>(parameter.data), parameter.size),
                    v);
      return;
    case PlainParameter::Kind::kBytes:
    case PlainParameter::Kind::kBinary:
      if (copied != nullptr) {
        v.type = component::kTypeBinary;
        v.buffer.bytes = copied;
        v.buffer.count = static_cast<std::uint32_t>(parameter.size);
        return;
      }
      BytesToVariant(parameter.data, parameter.size, v);
      return;
    case PlainParameter::Kind::kDate: {
      DateValue date;
      date.year = parameter.date[0];
      date.month = parameter.date[1];
      date.day = parameter.date[2];
      date.hour = parameter.date[3];
      date.minute = parameter.date[4];
      date.second = parameter.date[5];
      v.dateValue = date.ToTm();
      v.type = component::kTypeDate;
      return;
    }
  }
}

void AppendVariantCbor(const Variant& v, std::uint8_t absent, GatherBuffer& out) {
  switch (v.type) {
    case component::kTypeEmpty:
      out.Push(kCborEmptyMap);
      return;
    case component::kTypeNull:
      out.Push(kCborNull);
      return;
    case component::kTypeBool:
      out.Push(v.boolValue != 0 ? kCborTrue : kCborFalse);
      return;
    case component::kTypeInt32:
    case component::kTypeInt32Alt:
      out.Commit(PutInteger(out.Reserve(kMostCborHeadSize), v.int32Value));
      return;
    case component::kTypeUInt32:
    case component::kTypeUInt32Alt:
      out.Head(0, v.uint32Value);
      return;
    case component::kTypeText:
      if (AppendAsciiText(v, out)) return;
      break;
    case component::kTypeBinary: {
      static constexpr char kBinaryKey[] = "binary";
      out.Head(5, 1);
      out.Text(kBinaryKey, sizeof kBinaryKey - 1);
      const std::size_t size = v.buffer.bytes == nullptr ? 0 : v.buffer.count;
      out.Head(2, size);
      out.AppendInPlace(v.buffer.bytes, size);
      return;
    }
    default:
      break;
  }
  // The rest goes through the message form, so that it follows the general rules exactly.
  Message value;
  if (!VariantToMessageValue(v, value)) {
    out.Push(absent);
    return;
  }
  Bytes encoded;
  EncodeCborAppend(value, encoded);
  out.Append(encoded.data(), encoded.size());
}

// A key as the CBOR text it is: the head (all reply keys are shorter than 24 bytes), then the
// letters.
template <std::size_t N>
struct CborKey {
  std::uint8_t bytes[N];
};

template <std::size_t N>
constexpr CborKey<N> KeyOf(const char (&name)[N]) {
  static_assert(N - 1 < kCborArgumentFollows, "a key that fits its head's first byte");
  CborKey<N> key{};
  key.bytes[0] = CborInitial(kCborText, static_cast<std::uint8_t>(N - 1));
  for (std::size_t i = 0; i + 1 < N; ++i) key.bytes[1 + i] = static_cast<std::uint8_t>(name[i]);
  return key;
}

constexpr std::uint8_t kReplyHead = CborInitial(kCborMap, call_reply::kMembers);
constexpr auto kClsIdKey = KeyOf(call_reply::kClsId);
constexpr auto kHasRetValKey = KeyOf(call_reply::kHasRetVal);
constexpr auto kMetNumberKey = KeyOf(call_reply::kMetNumber);
constexpr auto kParamsKey = KeyOf(call_reply::kParams);
constexpr auto kResultKey = KeyOf(call_reply::kResult);
constexpr auto kRetValKey = KeyOf(call_reply::kRetVal);
constexpr auto kTypeKey = KeyOf(call_reply::kType);

void AppendPlainReplyStart(std::uint64_t clsId, bool hasRetVal, std::int32_t method,
                           GatherBuffer& out) {
  constexpr std::size_t kMost = 1 + sizeof kClsIdKey + kMostCborHeadSize + sizeof kHasRetValKey +
                                1 + sizeof kMetNumberKey + kMostCborHeadSize + sizeof kParamsKey;
  std::uint8_t* at = out.Reserve(kMost);
  *at++ = kReplyHead;
  at = PutCborHead(Put(at, kClsIdKey.bytes), kCborUnsigned, clsId);
  at = Put(at, kHasRetValKey.bytes);
  *at++ = hasRetVal ? kCborTrue : kCborFalse;
  at = PutInteger(Put(at, kMetNumberKey.bytes), method);
  out.Commit(Put(at, kParamsKey.bytes));
}

void AppendPlainReplyEnd(bool result, GatherBuffer& retVal, std::int32_t replyType,
                         GatherBuffer& out) {
  constexpr std::size_t kMost = sizeof kResultKey + 1 + sizeof kRetValKey;
  std::uint8_t* at = Put(out.Reserve(kMost), kResultKey.bytes);
  *at++ = result ? kCborTrue : kCborFalse;
  out.Commit(Put(at, kRetValKey.bytes));
  out.Append(std::move(retVal));
  at = Put(out.Reserve(sizeof kTypeKey + kMostCborHeadSize), kTypeKey.bytes);
  out.Commit(PutInteger(at, replyType));
}

}  // namespace values
