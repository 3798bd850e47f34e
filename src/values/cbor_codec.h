// The CBOR form of message values (RFC 8949): the body of every frame on a channel.
//
// Both directions follow the protocol's reference JSON library with its default options, so
// that a platform cannot tell this host from one built on it.
#ifndef EXTRUN_VALUES_CBOR_CODEC_H_
#define EXTRUN_VALUES_CBOR_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "values/message.h"
#include "values/pooled_bytes.h"

namespace values {

// Encoding: definite lengths, the smallest head for every argument, a floating number as a
// 32-bit float when converting it to float and back gives the same value (the infinities
// included) and as a 64-bit float otherwise (NaN among them; never a half float), byte strings
// as major type 2 without a tag, the members of a map in the order of their keys. Throws
// SerializationError for a value nested deeper than kNestingLimit and for a text or key that is
// not valid UTF-8; `out` is then as it was. `EncodeCborAppend` appends to `out` (the frame
// writer reserves the length prefix in front of the body this way).
// The encoded size is reserved in `out` first (CborSizeBound).
Bytes EncodeCbor(const Message& value);
void EncodeCborAppend(const Message& value, Bytes& out);
void EncodeCborAppend(const Message& value, PooledBytes& out);

// Decoding of exactly one well-formed data item filling the whole input:
//   - unsigned integers become number_unsigned, negative ones number_integer; a negative
//     integer below -2^63 becomes its decimal text, as a bignum does;
//   - every float (half, single, double) becomes a double;
//   - a text must be valid UTF-8 (each chunk of an indefinite one on its own);
//   - `undefined` becomes null; false, true and null are themselves; every other simple value
//     is refused;
//   - a tag, in any head form, is dropped and its item taken as it is, except:
//     tags 2 and 3 on a byte string (bignums) give the number's decimal text;
//     tags 4 and 5 on [exponent, mantissa] (decimal fraction, bigfloat; the mantissa an
//     integer or a bignum) give the value's plain decimal text (DecimalFractionText);
//   - a map key that is not a text becomes the text ToText makes of it (1 gives "1", a byte
//     string its base64url text); of duplicate keys the last one counts.
// Throws SerializationError with the reason for everything else: a cut item, trailing bytes,
// reserved additional information, a break outside an indefinite item, a chunk of the wrong
// kind in an indefinite string, an indefinite integer or tag, nesting deeper than
// kNestingLimit (a tag counts as a level), a bignum longer than kBignumLimit bytes, a decimal
// fraction or bigfloat whose exponent lies beyond kExponentLimit either way, and map keys
// that are not texts whose texts together pass kKeyTextFactor times `size` plus kKeyTextSlack
// (a key inside such a key is escaped once more at every level, so that nested ones would
// double with each level).
Message DecodeCbor(const std::uint8_t* data, std::size_t size);

// The rules of the decoder, one function each, for every reader that turns CBOR into message
// values or records: they must all give the same values.
namespace cbor {

inline constexpr std::size_t kBignumLimit = 1024;
inline constexpr std::int64_t kExponentLimit = 1100;
// No key of one level comes near: its text is at most six characters for each of its bytes.
inline constexpr std::size_t kKeyTextFactor = 8;
inline constexpr std::size_t kKeyTextSlack = 64;

// The value of the simple value or float with additional information `info` (0 to 27) and its
// argument, or a discarded value when the decoder refuses it.
Message SimpleValue(std::uint8_t info, std::uint64_t argument);

// The value of a half-precision float.
double HalfFloat(std::uint16_t half);

// The value of major type 1 with `argument`: -1 - argument, as number_integer down to -2^63
// and as its decimal text below.
Message NegativeInteger(std::uint64_t argument);

// The decimal text of the bignum held in `size` big-endian bytes: the number itself for tag 2,
// -1 minus it for tag 3 (`negative`). At most kBignumLimit bytes.
std::string BignumText(const std::uint8_t* data, std::size_t size, bool negative);

// The plain decimal text of mantissa × base^exponent (base 10: tag 4, base 2: tag 5), the
// mantissa given as decimal text with an optional "-": the shortest form that holds the value
// exactly, no exponent, no trailing zeros after the point, no point without digits after it
// ([-2, 27315] in base 10 gives "273.15", [-1, 3] in base 2 "1.5", [2, 3] in base 10 "300").
// `exponent` within ±kExponentLimit.
std::string DecimalFractionText(const std::string& mantissa, std::int64_t exponent, int base);

}  // namespace cbor
}  // namespace values

#endif  // EXTRUN_VALUES_CBOR_CODEC_H_
