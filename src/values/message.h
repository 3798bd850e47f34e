// The message value: every message the host reads or writes, and every value inside one.
//
// The JSON library behind it is named only here and in message.cc. Objects keep their members
// sorted by key, so maps come out in ascending key order in CBOR and in JSON text.
#ifndef EXTRUN_VALUES_MESSAGE_H_
#define EXTRUN_VALUES_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "values/pooled_bytes.h"

namespace values {

using Message = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Deepest nesting of arrays and maps accepted when decoding, parsing or encoding.
inline constexpr std::size_t kNestingLimit = 1024;

// Base of every error of the message layer; callers that do not care which one catch this.
class MessageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that cannot be encoded, decoded or parsed (a malformed frame body, a message nested
// deeper than kNestingLimit, JSON text with a syntax error).
class SerializationError : public MessageError {
 public:
  using MessageError::MessageError;
};

// A value of the wrong kind for a conversion ("Not an integer", "Not a bool"), a member that is
// missing (the text names the key) or a value that is not an object where one is needed.
class ConversionError : public MessageError {
 public:
  using MessageError::MessageError;
};

// Conversions with the rules of the protocol's reference JSON library.
//
// To an integer: integers wrap to the width; floating numbers are cut toward zero (NaN gives 0,
// values beyond the range saturate); booleans give 0 or 1; a text must hold a decimal integer
// (optional sign, surrounding white space not allowed) within the range of the width; every
// other kind throws ConversionError("Not an integer").
std::int32_t ToInt32(const Message& value);
std::int64_t ToInt64(const Message& value);
std::uint32_t ToUInt32(const Message& value);
std::uint64_t ToUInt64(const Message& value);

// To text: a text unchanged, a byte string as base64url text without padding, any other value
// as its compact JSON text (DumpCompact, with its nesting limit).
std::string ToText(const Message& value);

// To bool: booleans as they are, integers true when not 0; every other kind throws
// ConversionError("Not a bool").
bool ToBool(const Message& value);

// The member `key` of `object`. Throws ConversionError naming the key when it is missing, and
// ConversionError("Not an object") when `object` is not an object.
const Message& Member(const Message& object, std::string_view key);

// Whether `object` is an object holding the member `key`.
bool HasMember(const Message& object, std::string_view key);

// Whether `value` is a text, byte string, array or object without content: the values that the
// protocol takes for "nothing given". Null, booleans and numbers are never empty.
bool IsEmptyValue(const Message& value);

// A byte string value (CBOR major type 2, no subtype).
Message ByteString(Bytes bytes);
Message ByteString(const std::uint8_t* data, std::size_t size);

// CBOR encoding: definite lengths, smallest integer widths, a double as float32 when that is
// exact, byte strings without a tag. Throws SerializationError for a value nested deeper than
// kNestingLimit. `EncodeCborAppend` appends to `out` (the frame writer reserves the length
// prefix in front of the body this way).
// The encoded size is reserved in `out` first (see CborSizeBound).
Bytes EncodeCbor(const Message& value);
void EncodeCborAppend(const Message& value, Bytes& out);
void EncodeCborAppend(const Message& value, PooledBytes& out);

// CBOR decoding of exactly one data item filling the whole input. Tags are ignored; a tag the
// library cannot skip, a simple value, a non-text map key, trailing bytes, a cut item, a
// negative integer below -2^63 or nesting deeper than kNestingLimit throw SerializationError
// with the reason. A tag counts as one level of nesting, like an array.
Message DecodeCbor(const std::uint8_t* data, std::size_t size);

// JSON text parsing with comments tolerated and the nesting limit; throws SerializationError.
Message ParseJsonText(std::string_view text);

// Compact JSON text for the trace: no spaces or line breaks, invalid UTF-8 replaced, byte
// strings shown as base64url text. Throws SerializationError for a value nested deeper than
// kNestingLimit.
std::string DumpCompact(const Message& value);

}  // namespace values

#endif  // EXTRUN_VALUES_MESSAGE_H_
