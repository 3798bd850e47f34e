// The message value: every message the host reads or writes, and every value inside one.
//
// The JSON library behind it is named only here, in message.cc and in cbor_codec.cc. Objects
// keep their members sorted by key, so maps come out in ascending key order in CBOR and in JSON
// text. Errors are the conversion_error family of lib_exception.h. The CBOR form of a message is
// in cbor_codec.h.
#ifndef EXTRUN_VALUES_MESSAGE_H_
#define EXTRUN_VALUES_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "values/lib_exception.h"

namespace values {

using Message = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Deepest nesting of arrays and maps accepted when decoding, parsing or encoding.
inline constexpr std::size_t kNestingLimit = 1024;

// Conversions with the rules of the protocol's reference JSON library.
//
// To an integer: integers wrap to the width; floating numbers are cut toward zero (NaN gives 0,
// values beyond the range saturate); booleans give 0 or 1; a text must hold a decimal integer
// (optional sign, surrounding white space not allowed) within the range of the width; every
// other kind throws conversion_error("Not an integer").
std::int32_t ToInt32(const Message& value);
std::int64_t ToInt64(const Message& value);
std::uint32_t ToUInt32(const Message& value);
std::uint64_t ToUInt64(const Message& value);

// To text: a text unchanged, a byte string as base64url text without padding, any other value
// as its compact JSON text (DumpCompact, with its nesting limit).
std::string ToText(const Message& value);

// To bool: booleans as they are, integers true when not 0; every other kind throws
// conversion_error("Not a bool").
bool ToBool(const Message& value);

// The member `key` of `object`. Throws conversion_error naming the key when it is missing, and
// conversion_error("Not an object") when `object` is not an object.
const Message& Member(const Message& object, std::string_view key);

// Whether `object` is an object holding the member `key`.
bool HasMember(const Message& object, std::string_view key);

// Whether `value` is a text, byte string, array or object without content: the values that the
// protocol takes for "nothing given". Null, booleans and numbers are never empty.
bool IsEmptyValue(const Message& value);

// A byte string value (CBOR major type 2, no subtype).
Message ByteString(Bytes bytes);
Message ByteString(const std::uint8_t* data, std::size_t size);

// JSON text parsing with comments tolerated and the nesting limit; throws SerializationError.
// A number too large for its kind is kept as it is written, as a text: an integer beyond 64
// bits ("18446744073709551616" stays that text) and a number beyond the range of a double
// ("1e400").
Message ParseJsonText(std::string_view text);

// Compact JSON text for the trace and for the text form of values: no spaces or line breaks,
// invalid UTF-8 replaced by U+FFFD, byte strings shown as base64url text, control characters
// and DEL escaped with uppercase hexadecimal digits ("\u001F", "\u007F"). Throws
// SerializationError for a value nested deeper than kNestingLimit.
std::string DumpCompact(const Message& value);

}  // namespace values

#endif  // EXTRUN_VALUES_MESSAGE_H_
