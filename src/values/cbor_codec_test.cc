/*
 * Checks the CBOR decoder and encoder against exact values, value kinds, error words and bytes.
 * Many of the tests are tables: a row's hex goes through FromHex and Decode, or its value through
 * EncodeCbor, and SCOPED_TRACE puts the row's name on a failure. Limits are approached from both
 * sides with input that Repeated or NestedArrays builds around kNestingLimit. The last test calls
 * the functions of the cbor namespace directly, with arguments at the edges of their ranges.
 */
#include "values/cbor_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "values/testing/cbor_examples.h"

namespace values {
namespace {

using examples::CborExample;
using examples::FromHex;
using examples::NestedArrays;

// Taking Bytes lets a test pass a braced list of bytes. For an empty list the decoder gets size 0
// and a pointer it must not read through.
Message Decode(const Bytes& bytes) { return DecodeCbor(bytes.data(), bytes.size()); }

// `count` copies of `unit`, then `tail`.
Bytes Repeated(const Bytes& unit, std::size_t count, const Bytes& tail) {
  Bytes bytes;
  // With a unit that opens a container of one element, `count` is the nesting depth and `tail` the
  // innermost item: {0xA1, 0x61, 'k'} twice and then {0x00} is {"k": {"k": 0}}.
  for (std::size_t i = 0; i < count; ++i) bytes.insert(bytes.end(), unit.begin(), unit.end());
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// The kinds of `value` and of everything inside it, in document order, keys included: tells
// an unsigned integer from a signed one and a double from an integer.
std::string Kinds(const Message& value) {
  // One letter for each value, counted from 'a' by the number of its type. Nothing marks the end
  // of a container, so [[1], 2] and [[1, 2]] give the same string; it complements a comparison
  // with == and does not replace it.
  std::string kinds(1, static_cast<char>('a' + static_cast<int>(value.type())));
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) kinds += "(" + key + ")" + Kinds(member);
  } else if (value.is_array()) {
    for (const Message& item : value) kinds += Kinds(item);
  }
  return kinds;
}

// Every example of the standard's appendix decodes to the value the reference library makes of
// it, kinds included.
TEST(CborDecodingTest, StandardExamples) {
  for (const CborExample& row : examples::StandardExamples()) {
    SCOPED_TRACE(row.diagnostic);
    if (row.refused) {
      EXPECT_THROW(Decode(FromHex(row.hex)), SerializationError);
      continue;
    }
    const Message value = Decode(FromHex(row.hex));
    // NaN is unequal to itself, so the comparison below would fail even for a correct result. The
    // ASSERT comes first because get<double> would also convert an integer and throws for a value
    // that is not a number.
    if (row.value.is_number_float() && std::isnan(row.value.get<double>())) {
      ASSERT_TRUE(value.is_number_float());
      EXPECT_TRUE(std::isnan(value.get<double>()));
      continue;
    }
    EXPECT_EQ(value, row.value);
    // Numbers of different kinds compare equal, 1 with 1u and with 1.0, so a decoder that picked
    // the wrong kind would pass the line above and fail only here.
    EXPECT_EQ(Kinds(value), Kinds(row.value));
  }
}

TEST(CborDecodingTest, TagsAndKeys) {
  struct Row {
    const char* name;
    const char* hex;
    // The suffix in 1u matters: it makes a number_unsigned, the kind the decoder gives unsigned
    // integers. A plain 1 would be equal but differ in Kinds.
    Message value;
  };
  // In c48221196ab3, c4 is tag 4, 82 an array of two, 21 the exponent -2 and 196ab3 the mantissa
  // 27315, hence 273.15. In c5822301 the exponent 23 is -4, so 1 × 2^-4 gives 0.0625. The bignum
  // mantissa is 2^64, with its point moved two digits to the left. The bytes 01 02 ff of the byte
  // string key give "AQL_", whose last character is where base64url differs from plain base64. In
  // the last row the keys 1 and "1" become one text, and the later member wins.
  const Row rows[] = {
      {"tag 0 in a one-byte head", "c06161", "a"},
      {"tag 0 in a two-byte head", "d8006161", "a"},
      {"tag 1 in a four-byte head", "da0000000101", 1u},
      {"tag 21 in an eight-byte head", "db00000000000000154101", ByteString({1})},
      {"tag 22 on a byte string", "d64101", ByteString({1})},
      {"tag 5 in a two-byte head", "d8058220 03", "1.5"},
      {"chain of tags", "d820c7d8186178", "x"},
      {"tag on a map key", "a1c06161 01", Message::object({{"a", 1u}})},
      {"bignum 0", "c240", "0"},
      {"bignum with leading zeros", "c24300 0001", "1"},
      {"negative bignum of nothing", "c340", "-1"},
      {"bignum in chunks", "c25f4101 4100ff", "256"},
      {"bignum tag on a text", "c26131", "1"},
      {"negative integer below -2^63", "3b8000000000000000", "-9223372036854775809"},
      {"most negative 64-bit integer", "3b7fffffffffffffff",
       std::numeric_limits<std::int64_t>::min()},
      {"decimal fraction", "c48221196ab3", "273.15"},
      {"decimal fraction with a positive exponent", "c4820203", "300"},
      {"decimal fraction below one", "c4822403", "0.00003"},
      {"decimal fraction dropping trailing zeros", "c482211a00042a68", "2730"},
      {"negative decimal fraction", "c4822122", "-0.03"},
      {"decimal fraction of zero", "c4822200", "0"},
      {"decimal fraction with a bignum mantissa", "c48221c249010000000000000000",
       "184467440737095516.16"},
      {"indefinite decimal fraction", "c49f21196ab3ff", "273.15"},
      {"bigfloat", "c5822003", "1.5"},
      {"bigfloat of a large power", "c5821840 01", "18446744073709551616"},
      {"bigfloat below one", "c5822301", "0.0625"},
      {"decimal fraction of another shape is its array", "c48301 0203",
       Message::array({1u, 2u, 3u})},
      {"decimal fraction with a text exponent", "c4826131 01", Message::array({"1", 1u})},
      {"undefined", "f7", nullptr},
      {"undefined in an array", "82f7f6", Message::array({nullptr, nullptr})},
      {"integer key", "a10102", Message::object({{"1", 2u}})},
      {"negative key", "a12002", Message::object({{"-1", 2u}})},
      {"byte string key", "a1430102ff02", Message::object({{"AQL_", 2u}})},
      {"array key", "a182016161 02", Message::object({{"[1,\"a\"]", 2u}})},
      {"map key", "a1a1616101 02", Message::object({{"{\"a\":1}", 2u}})},
      {"boolean and null keys", "a3f401f502f603",
       Message::object({{"false", 1u}, {"true", 2u}, {"null", 3u}})},
      {"float key", "a1f93e00 02", Message::object({{"1.5", 2u}})},
      {"keys in an indefinite map", "bf0102ff", Message::object({{"1", 2u}})},
      {"duplicate keys: the last one counts", "a2616b01616b02", Message::object({{"k", 2u}})},
      {"integer key meeting its text", "a2016161613102", Message::object({{"1", 2u}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Message value = Decode(FromHex(row.hex));
    EXPECT_EQ(value, row.value);
    EXPECT_EQ(Kinds(value), Kinds(row.value));
  }
}

// The word looked for in the error text shows that a body was refused by the rule its row is about
// and not by some other one on the way.
TEST(CborDecodingTest, RefusedBodies) {
  struct Row {
    const char* name;
    const char* reason;  // a word of the error text
    Bytes cbor;
  };
  // Lengths of 2^64 - 1 would wrap around if added to a position, so they have to be compared with
  // the bytes left. The limit rows lie one beyond: 0x0401 is 1025 bytes, 0x044d an exponent of
  // 1101. The far exponent is -2^63, which has no positive counterpart in 64 bits. C3 and BC would
  // form a valid character if the chunks were joined first. The run of 0x81 has no innermost item,
  // so the nesting limit must act before the end of the data is reached.
  const Row rows[] = {
      {"empty", "end of data", {}},
      {"trailing bytes", "trailing", {0x01, 0x02}},
      {"cut text", "end of data", {0x63, 'a', 'b'}},
      {"cut integer", "end of data", {0x1A, 0x00, 0x01}},
      {"cut array", "end of data", {0x82, 0x01}},
      {"length beyond the body",
       "end of data",
       {0x5B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"array length beyond the body",
       "end of data",
       {0x9B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"2^32 elements in a 10-byte frame",
       "end of data",
       {0x9B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF6}},
      {"inner array longer than what is left of the outer one", "end of data",
       FromHex("83 83f6f6f6 f6")},
      {"cut tag", "end of data", {0xC6}},
      {"cut bignum", "end of data", {0xC2, 0x42, 0x01}},
      {"cut decimal fraction", "end of data", {0xC4, 0x82, 0x21}},
      {"bignum beyond the limit", "bignum", Repeated({0xC2, 0x59, 0x04, 0x01}, 1, Bytes(1025, 1))},
      {"decimal fraction exponent beyond the limit", "exponent", FromHex("c482 19044d 01")},
      {"bigfloat exponent far beyond the limit", "exponent", FromHex("c582 3b7fffffffffffffff 01")},
      {"simple value 16", "simple value", {0xF0}},
      {"simple value 0", "simple value", {0xE0}},
      {"simple value 255", "simple value", {0xF8, 0xFF}},
      {"two-byte false", "simple value", {0xF8, 0x14}},
      {"two-byte simple value 31", "simple value", {0xF8, 0x1F}},
      {"text that is not UTF-8", "UTF-8", {0x62, 0xC3, 0x28}},
      {"overlong UTF-8", "UTF-8", {0x62, 0xC0, 0xAF}},
      {"encoded surrogate", "UTF-8", {0x63, 0xED, 0xA0, 0x80}},
      {"code point beyond U+10FFFF", "UTF-8", {0x64, 0xF4, 0x90, 0x80, 0x80}},
      {"UTF-8 cut at the end of a text", "UTF-8", {0x62, 'a', 0xE2}},
      {"character split across chunks", "UTF-8", {0x7F, 0x61, 0xC3, 0x61, 0xBC, 0xFF}},
      {"map key that is not UTF-8", "UTF-8", {0xA1, 0x61, 0xFF, 0x01}},
      {"lone break", "break", {0xFF}},
      {"break in a definite array", "break", {0x81, 0xFF}},
      {"break in a tag", "break", {0xC6, 0xFF}},
      {"indefinite map with a key only", "map key", {0xBF, 0x61, 'k', 0xFF}},
      {"unterminated indefinite array", "end of data", {0x9F, 0x01}},
      {"indefinite chunk in a string", "chunk", {0x7F, 0x7F, 0xFF, 0xFF}},
      {"byte chunk in a text", "chunk", {0x7F, 0x41, 'a', 0xFF}},
      {"text chunk in a byte string", "chunk", {0x5F, 0x61, 'a', 0xFF}},
      {"integer chunk in a text", "chunk", {0x7F, 0x01, 0xFF}},
      {"indefinite integer", "indefinite", {0x1F}},
      {"indefinite negative integer", "indefinite", {0x3F}},
      {"indefinite tag", "indefinite", {0xDF, 0x01}},
      {"100 KB of 0x81", "nesting", Bytes(100 * 1024, 0x81)},
      {"5000 nested maps", "nesting", Repeated({0xA1, 0x61, 'k'}, 5000, {0x00})},
      {"5000 tags", "nesting", Repeated({0xC6}, 5000, {0x00})},
      {"5000 bignum tags", "nesting", Repeated({0xC6}, 5000, {0xC2, 0x40})},
      {"5000 indefinite arrays", "nesting", Repeated({0x9F}, 5000, Bytes(5000, 0xFF))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      Decode(row.cbor);
      // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
      // remaining rows still run.
      ADD_FAILURE() << "decoded";
    } catch (const SerializationError& error) {
      EXPECT_THAT(error.what(), ::testing::HasSubstr(row.reason));
    }
  }
}

// Reserved additional information (28 to 30) is refused in every major type, in a head of its
// own and as the head of a chunk.
TEST(CborDecodingTest, ReservedAdditionalInformation) {
  for (int major = 0; major < 8; ++major) {
    for (int info = 28; info <= 30; ++info) {
      // The major type fills the upper three bits and the additional information the lower five: 7
      // and 28 give 0xFC. The shift binds tighter than the |.
      const auto initial = static_cast<std::uint8_t>(major << 5 | info);
      SCOPED_TRACE(::testing::PrintToString(initial));
      // Eight zeros follow because that is the widest argument a head can have; a refusal is then
      // not owed to missing argument bytes.
      EXPECT_THROW(Decode({initial, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}),
                   SerializationError);
      EXPECT_THROW(Decode({0x81, initial, 0x00}), SerializationError);
      EXPECT_THROW(Decode({0xA1, 0x61, 'k', initial}), SerializationError);
    }
  }
  // 7C is a text head and 5D a byte string head, so each chunk has the right kind for the string
  // around it and only its additional information is wrong.
  EXPECT_THROW(Decode({0x7F, 0x7C, 0xFF}), SerializationError);
  EXPECT_THROW(Decode({0x5F, 0x5D, 0xFF}), SerializationError);
}

TEST(CborDecodingTest, NestingLimit) {
  // Encoder and decoder share the limit: the deepest value that can be encoded can also be
  // decoded.
  EXPECT_EQ(Decode(EncodeCbor(NestedArrays(kNestingLimit))), NestedArrays(kNestingLimit));
  // The integer inside is not a level, so exactly kNestingLimit arrays around it are accepted.
  EXPECT_NO_THROW(Decode(Repeated({0x81}, kNestingLimit, {0x00})));
  EXPECT_THROW(Decode(Repeated({0x81}, kNestingLimit + 1, {0x00})), SerializationError);
  // An empty map innermost is a level of its own, and so is a tag.
  EXPECT_NO_THROW(Decode(Repeated({0x81}, kNestingLimit - 1, {0xA0})));
  // Unlike the integer above, the empty map needs a level, which makes this one too many.
  EXPECT_THROW(Decode(Repeated({0x81}, kNestingLimit, {0xA0})), SerializationError);
  EXPECT_NO_THROW(Decode(Repeated({0x81}, kNestingLimit - 1, {0xC6, 0x00})));
  EXPECT_THROW(Decode(Repeated({0x81}, kNestingLimit, {0xC6, 0x00})), SerializationError);
  // C2 40 is a bignum of no bytes. It yields a plain text, yet its tag uses up a level like a tag
  // that is dropped.
  EXPECT_NO_THROW(Decode(Repeated({0x81}, kNestingLimit - 1, {0xC2, 0x40})));
  EXPECT_THROW(Decode(Repeated({0x81}, kNestingLimit, {0xC2, 0x40})), SerializationError);
  // A decimal fraction is a tag and an array.
  EXPECT_EQ(Decode(Repeated({0x81}, kNestingLimit - 2, {0xC4, 0x82, 0x00, 0x01})).dump(),
            NestedArrays(kNestingLimit - 2).dump().replace(kNestingLimit - 2, 0, "\"1\""));
  // With one array more than above, the tag stands on the last permitted level and the pair inside
  // it one beyond.
  EXPECT_THROW(Decode(Repeated({0x81}, kNestingLimit - 1, {0xC4, 0x82, 0x00, 0x01})),
               SerializationError);
}

// A key inside a key that is not a text is escaped once more at every level: nested, the texts
// would double with each level. One level of the widest form decodes; deep nesting is refused.
TEST(CborDecodingTest, KeysThatAreNotTextsAreBounded) {
  // {["\u0001" * 100]: 0}: six characters for each byte of the text.
  const Bytes wide = Repeated({0x01}, 100, {0x00});
  // A map of one whose key is an array holding a text of 100 bytes; the final 0x00 of `wide` is
  // the map's value. The key's text has 604 characters, six for each of the 100 bytes and four for
  // brackets and quotes, while the 105 bytes of input allow 8 × 105 + 64 = 904.
  Bytes oneLevel = {0xA1, 0x81, 0x78, 100};
  oneLevel.insert(oneLevel.end(), wide.begin(), wide.end());
  std::string escaped;
  for (int i = 0; i < 100; ++i) escaped += "\\u0001";
  EXPECT_EQ(Decode(oneLevel), Message({{"[\"" + escaped + "\"]", 0}}));

  // {{{..{"\"": 0}..: 0}: 0}: each level doubles the backslashes of the one inside it.
  const auto nested = [](std::size_t depth) {
    // A map's value follows its key, so the values of the outer maps pile up at the end: nested(3)
    // is A1 A1 A1 61 22 00 00 00. `depth` must be at least 1, since depth - 1 is unsigned.
    Bytes bytes = Repeated({0xA1}, depth, {0x61, '"', 0x00});
    bytes.insert(bytes.end(), depth - 1, 0x00);
    return bytes;
  };
  const Message three = Decode(nested(3));
  // The quote is written \" in the text of the innermost map; as part of the next key both
  // characters are escaped again, giving \\\".
  EXPECT_EQ(three.begin().key(), R"({"{\"\\\"\":0}":0})");
  try {
    // These are 82 bytes, which allow 8 × 82 + 64 = 720 characters of key text, far less than 40
    // levels of doubling would need.
    Decode(nested(40));
    ADD_FAILURE() << "decoded";
  } catch (const SerializationError& error) {
    EXPECT_THAT(error.what(),
                ::testing::HasSubstr("map keys that are not texts too long as texts"));
  }
}

TEST(CborEncodingTest, InitReplyBytes) {
  // "type" is listed first, but "result" is written first, because the members go out in key
  // order.
  EXPECT_EQ(EncodeCbor({{"type", 1}, {"result", true}}),
            FromHex("a2 66726573756c74 f5 6474797065 01"));
}

TEST(CborEncodingTest, AppendKeepsWhatPrecedes) {
  Bytes out = {0xAA, 0xBB, 0xCC, 0xDD};
  // The single byte F5 is true. An encoder that cleared `out` or wrote from its start would
  // destroy the space a caller has reserved in front of the body.
  EncodeCborAppend(Message(true), out);
  EXPECT_EQ(out, (Bytes{0xAA, 0xBB, 0xCC, 0xDD, 0xF5}));
}

// Every example of the standard's appendix that the encoder can produce (definite lengths, the
// smallest head, no half floats) comes out byte for byte.
TEST(CborEncodingTest, StandardExamples) {
  for (const CborExample& row : examples::StandardExamples()) {
    // Skips the forms the encoder does not choose, such as a half float: 1.0 goes out as
    // fa3f800000.
    if (!row.preferred) continue;
    SCOPED_TRACE(row.diagnostic);
    EXPECT_EQ(EncodeCbor(row.value), FromHex(row.hex));
  }
}

TEST(CborEncodingTest, Floats) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* name;
    double value;
    const char* hex;
  };
  // 0.1 changes when converted to float and back, so it stays 64 bits wide. NaN never equals
  // itself and therefore takes the wide form too, with sign and payload kept. The value just above
  // the largest float lies midway to 2^128 and rounds to infinity, so it must not be narrowed.
  // Negative zero equals zero, and only the comparison of bytes shows that its sign survives.
  const Row rows[] = {
      {"NaN", std::numeric_limits<double>::quiet_NaN(), "fb7ff8000000000000"},
      {"NaN with a sign and a payload", -std::nan("5"), "fbfff8000000000005"},
      {"infinity", kInf, "fa7f800000"},
      {"negative infinity", -kInf, "faff800000"},
      {"zero", 0.0, "fa00000000"},
      {"negative zero", -0.0, "fa80000000"},
      {"one", 1.0, "fa3f800000"},
      {"fits 32 bits", 1.5, "fa3fc00000"},
      {"largest float", 3.4028234663852886e38, "fa7f7fffff"},
      {"smallest float denormal", 1.401298464324817e-45, "fa00000001"},
      {"does not fit 32 bits", 0.1, "fb3fb999999999999a"},
      {"beyond the float range", 1e300, "fb7e37e43c8800759c"},
      {"just above the largest float", 3.4028235677973366e38, "fb47effffff0000000"},
      {"smallest double denormal", std::numeric_limits<double>::denorm_min(), "fb0000000000000001"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EncodeCbor(row.value), FromHex(row.hex));
  }
}

TEST(CborEncodingTest, Forms) {
  struct Row {
    const char* name;
    Message value;
    const char* hex;
  };
  Message withSubtype = Message::binary(Bytes{1, 2}, 7);
  // 256 is the first integer that needs two argument bytes, and 24 the first length that no longer
  // fits into the initial byte, hence 78 18. For -500 the argument is -1 - (-500) = 499, or
  // 0x01F3. Keys are ordered by byte value, so "B" (42) comes before "a" (61).
  const Row rows[] = {
      {"byte string untagged", ByteString({1, 2, 3}), "43010203"},
      {"byte string subtype not written", withSubtype, "420102"},
      {"smallest integer width", 256, "190100"},
      {"negative integer", -500, "3901f3"},
      {"most negative integer", std::numeric_limits<std::int64_t>::min(), "3b7fffffffffffffff"},
      {"largest unsigned integer", std::numeric_limits<std::uint64_t>::max(), "1bffffffffffffffff"},
      {"24-byte text", std::string(24, 'a'),
       "7818616161616161616161616161616161616161616161616161"},
      {"keys in ascending order", Message::object({{"b", 1}, {"B", 2}, {"a", 3}}),
       "a3614202616103616201"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EncodeCbor(row.value), FromHex(row.hex));
  }
}

TEST(CborEncodingTest, RefusedValues) {
  // Invalid text as the whole value, as an array item behind a valid one, as a key and as a
  // member's value: each of these places has to be checked.
  const Message invalid[] = {
      "ab\xFE",
      Message::array({"ok", "\xC0\xAF"}),
      Message::object({{"k\xFF", 1}}),
      Message::object({{"k", "\xED\xA0\x80"}}),
  };
  for (const Message& value : invalid) {
    SCOPED_TRACE(DumpCompact(value));
    // The byte put in beforehand reveals partial output: in the array row the head and "ok"
    // precede the invalid text and could already have been appended when the error is found.
    Bytes untouched = {0x01};
    try {
      EncodeCborAppend(value, untouched);
      ADD_FAILURE() << "encoded";
    } catch (const SerializationError& error) {
      EXPECT_STREQ(error.what(), "Text is not valid UTF-8");
    }
    EXPECT_EQ(untouched, Bytes{0x01});
  }
  EXPECT_NO_THROW(EncodeCbor(NestedArrays(kNestingLimit)));
  EXPECT_THROW(EncodeCbor(NestedArrays(kNestingLimit + 1)), SerializationError);
  // The same guarantee holds when the nesting limit is the cause, where many array heads could
  // have been written before the failure.
  Bytes untouched = {0x01};
  EXPECT_THROW(EncodeCborAppend(NestedArrays(5000), untouched), SerializationError);
  EXPECT_EQ(untouched, Bytes{0x01});
}

TEST(CborRulesTest, Texts) {
  // An empty bignum is zero, and its pointer may be null.
  EXPECT_EQ(cbor::BignumText(nullptr, 0, false), "0");
  // The temporary from FromHex lives until the end of the full expression, so its data stays valid
  // during the call.
  EXPECT_EQ(cbor::BignumText(FromHex("ffffffffffffffff").data(), 8, false), "18446744073709551615");
  // 2^128 in 17 bytes. As a negative bignum it means -1 - 2^128, so the last digit is 7 where
  // 2^128 itself ends in 6.
  const Bytes large = FromHex("0100000000000000000000000000000000");
  EXPECT_EQ(cbor::BignumText(large.data(), large.size(), true),
            "-340282366920938463463374607431768211457");
  // -1 - (2^64 - 1) is -2^64, too small for a 64-bit integer and therefore a text; argument 0
  // below stays a number.
  EXPECT_EQ(cbor::NegativeInteger(0xFFFFFFFFFFFFFFFFu), "-18446744073709551616");
  EXPECT_EQ(cbor::NegativeInteger(0), -1);
  EXPECT_EQ(cbor::DecimalFractionText("-27315", -2, 10), "-273.15");
  // Each division of an odd number by 2 adds one decimal place, so there are 1100 digits after the
  // point, and "0." adds two characters.
  EXPECT_EQ(cbor::DecimalFractionText("5", -1100, 2).size(), 1100u + 2u);
  EXPECT_EQ(cbor::DecimalFractionText("1", 1100, 10), "1" + std::string(1100, '0'));
  // The largest finite half float: (1 + 1023/1024) × 2^15 = 65504.
  EXPECT_EQ(cbor::HalfFloat(0x7BFF), 65504.0);
  // A refused simple value comes back as a discarded value, not as an exception, so callers have
  // to test for it.
  EXPECT_TRUE(cbor::SimpleValue(24, 32).is_discarded());
}

}  // namespace
}  // namespace values
