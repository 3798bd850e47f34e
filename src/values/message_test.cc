/*
 * Pins the conversions, the nesting limit, the JSON parsing and the compact dump of Message
 * values, largely with tables whose row name or text goes into SCOPED_TRACE so that a failing row
 * can be told from its neighbours. Failed conversions pass through ConversionText, so the tests
 * fix the wording of the error as well as the throw. Failures of parsing and of nesting are
 * checked by their type alone, SerializationError.
 */
#include "values/message.h"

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

using examples::NestedArrays;

// Answers an empty text when nothing is thrown, so a conversion that succeeds against expectation
// shows up as a mismatch. Any exception that is not a conversion_error passes through and fails
// the test.
std::string ConversionText(void (*convert)(const Message&), const Message& value) {
  try {
    convert(value);
  } catch (const conversion_error& error) {
    return error.what();
  }
  return "";
}

TEST(MessageConversionTest, Integers) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* name;
    Message value;
    std::int32_t int32;
    std::int64_t int64;
    std::uint32_t uint32;
    std::uint64_t uint64;
  };
  // Integers wrap but floating numbers saturate, so for the unsigned widths -1 gives all ones
  // while -2.9 gives 0. 0x1'0000'0005 is 2^32 + 5, which leaves 5 in 32 bits. 2^63 as a double is
  // one above INT64_MAX, so it saturates there, yet it fits std::uint64_t exactly.
  const Row rows[] = {
      {"small", 7, 7, 7, 7, 7},
      {"negative wraps unsigned", -1, -1, -1, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu},
      {"wide wraps to 32 bits", std::int64_t{0x1'0000'0005}, 5, 0x1'0000'0005, 5, 0x1'0000'0005},
      {"largest unsigned", std::numeric_limits<std::uint64_t>::max(), -1, -1, 0xFFFFFFFFu,
       std::numeric_limits<std::uint64_t>::max()},
      {"float cut toward zero", 2.9, 2, 2, 2, 2},
      {"negative float cut toward zero", -2.9, -2, -2, 0, 0},
      {"NaN", kNan, 0, 0, 0, 0},
      {"float saturates", 1e30, INT32_MAX, INT64_MAX, UINT32_MAX, UINT64_MAX},
      {"negative float saturates", -1e30, INT32_MIN, INT64_MIN, 0, 0},
      {"infinity", kInf, INT32_MAX, INT64_MAX, UINT32_MAX, UINT64_MAX},
      {"2^63 as float", 9223372036854775808.0, INT32_MAX, INT64_MAX, UINT32_MAX,
       9223372036854775808u},
      {"true", true, 1, 1, 1, 1},
      {"false", false, 0, 0, 0, 0},
      {"text", "42", 42, 42, 42, 42},
      {"text with plus", "+42", 42, 42, 42, 42},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ToInt32(row.value), row.int32);
    EXPECT_EQ(ToInt64(row.value), row.int64);
    EXPECT_EQ(ToUInt32(row.value), row.uint32);
    EXPECT_EQ(ToUInt64(row.value), row.uint64);
  }
  // Texts are checked against the range instead of wrapping; these are the outermost values still
  // accepted. "-0" shows that a minus sign alone does not rule out an unsigned conversion.
  EXPECT_EQ(ToInt32("-2147483648"), INT32_MIN);
  EXPECT_EQ(ToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ToUInt64("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(ToUInt32("-0"), 0u);
}

TEST(MessageConversionTest, NotAnInteger) {
  struct Row {
    const char* name;
    Message value;
    void (*convert)(const Message&);
  };
  // The wrappers drop the result and capture nothing, which lets them convert to the plain
  // function pointer in Row.
  const auto int32 = [](const Message& v) { ToInt32(v); };
  const auto int64 = [](const Message& v) { ToInt64(v); };
  const auto uint32 = [](const Message& v) { ToUInt32(v); };
  const auto uint64 = [](const Message& v) { ToUInt64(v); };
  // Each row names its width because the range decides: "2147483648" is one above INT32_MAX and
  // must throw, where the integer of that value would wrap. The 100000 digits must end in the same
  // error as any other bad text.
  const Row rows[] = {
      {"null", nullptr, int32},
      {"array", Message::array({1}), int64},
      {"object", Message::object({{"a", 1}}), int32},
      {"byte string", ByteString({1}), uint64},
      {"empty text", "", int32},
      {"sign only", "-", int32},
      {"leading space", " 1", int32},
      {"trailing space", "1 ", int32},
      {"fraction", "1.5", int64},
      {"hexadecimal", "0x10", int64},
      {"text above int32", "2147483648", int32},
      {"text below int32", "-2147483649", int32},
      {"negative text unsigned", "-1", uint32},
      {"text above uint64", "18446744073709551616", uint64},
      {"huge text", std::string(100000, '9'), int64},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ConversionText(row.convert, row.value), "Not an integer");
  }
}

TEST(MessageConversionTest, Bool) {
  EXPECT_TRUE(ToBool(true));
  EXPECT_FALSE(ToBool(false));
  EXPECT_TRUE(ToBool(-3));
  EXPECT_FALSE(ToBool(0u));
  const auto convert = [](const Message& v) { ToBool(v); };
  // A floating number is refused although integers are accepted, and the text "true" is not read
  // as a boolean.
  for (const Message& value : {Message(1.5), Message("true"), Message(nullptr)}) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(ConversionText(convert, value), "Not a bool");
  }
}

TEST(MessageConversionTest, Text) {
  // A text comes back without quotes or escapes; DumpCompact would add both.
  EXPECT_EQ(ToText("plain \"text\""), "plain \"text\"");
  EXPECT_EQ(ToText(12), "12");
  // The members are given as b, a and come out sorted. 0xFF splits into the bits 111111 and 11,
  // the latter filled up to 110000, which are 63 and 48 in the base64url alphabet: "_w".
  EXPECT_EQ(ToText(Message::object({{"b", ByteString({0xFF})}, {"a", 1}})), R"({"a":1,"b":"_w"})");
  // Base64url without padding, for each remainder of the length modulo 3.
  EXPECT_EQ(ToText(ByteString({0xFB, 0xFF, 0xBF})), "-_-_");
  EXPECT_EQ(ToText(ByteString({0xFB, 0xFF})), "-_8");
  EXPECT_EQ(ToText(ByteString({0xFB})), "-w");
  EXPECT_EQ(ToText(ByteString(Bytes{})), "");
}

TEST(MessageConversionTest, Members) {
  const Message message = {{"type", 3}, {"result", true}};
  EXPECT_EQ(Member(message, "type"), 3);
  EXPECT_TRUE(HasMember(message, "result"));
  EXPECT_FALSE(HasMember(message, "params"));
  // Something that is not an object simply has no members for HasMember, while Member, below,
  // throws a different error for it than for a missing key.
  EXPECT_FALSE(HasMember(Message::array(), "type"));
  const auto member = [](const Message& v) { Member(v, "params"); };
  EXPECT_EQ(ConversionText(member, message), "Key 'params' not found");
  EXPECT_EQ(ConversionText(member, Message::array()), "Not an object");
}

TEST(MessageConversionTest, EmptyValues) {
  for (const Message& empty : {Message(""), Message::array(), Message::object(), ByteString({})}) {
    SCOPED_TRACE(empty.dump());
    EXPECT_TRUE(IsEmptyValue(empty));
  }
  // Emptiness is about length, not truth: zero, false, a single space, and containers holding only
  // a zero or a null all count as content.
  const Message kNotEmpty[] = {
      nullptr,        false, 0, 0.0, " ", Message::array({0}), Message::object({{"a", nullptr}}),
      ByteString({0})};
  for (const Message& value : kNotEmpty) {
    SCOPED_TRACE(value.dump());
    EXPECT_FALSE(IsEmptyValue(value));
  }
}

TEST(MessageNestingTest, LimitBothWays) {
  EXPECT_THROW(DumpCompact(NestedArrays(kNestingLimit + 1)), SerializationError);
  const auto text = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  // The limit itself is still accepted and one level more is refused. The text 100000 levels deep
  // must end in the same exception, not in an exhausted stack.
  EXPECT_EQ(ParseJsonText(text(kNestingLimit)), NestedArrays(kNestingLimit));
  EXPECT_THROW(ParseJsonText(text(kNestingLimit + 1)), SerializationError);
  EXPECT_THROW(ParseJsonText(text(100000)), SerializationError);
}

TEST(MessageJsonTextTest, Parse) {
  // The quotes and the bracket inside the block comment, and the bracket inside the string, must
  // not be taken for structure.
  const Message parsed = ParseJsonText(R"(// reassembled
    {"type": 2, /* a "quoted" ] comment */ "params": [1, -2, 1.5, "]"]})");
  EXPECT_EQ(parsed, Message::object({{"type", 2}, {"params", {1, -2, 1.5, "]"}}}));
  for (const char* bad : {"", "{\"type\": }", "{} {}", "[1,]"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseJsonText(bad), SerializationError);
  }
}

TEST(MessageJsonTextTest, DumpCompact) {
  Message message = {{"type", 13}, {"data", ByteString({0x00, 0x10, 0x83})}};
  // 0xFF can never occur in UTF-8, so it turns into the three bytes EF BF BD of U+FFFD, while the
  // same byte in a byte string is ordinary data.
  message["list"] = {1, "x\xFFy", ByteString({0xFF, 0xFE})};
  EXPECT_EQ(DumpCompact(message),
            "{\"data\":\"ABCD\",\"list\":[1,\"x\xEF\xBF\xBDy\",\"__4\"],\"type\":13}");
  EXPECT_EQ(DumpCompact(ByteString({0x01})), "\"AQ\"");
  EXPECT_EQ(DumpCompact(Message::object({{"a", {1.5, nullptr, false}}})),
            R"({"a":[1.5,null,false]})");
}

// Escapes as the reference writer makes them: the short forms where JSON has one, else
// uppercase hexadecimal digits; DEL is escaped too, other characters are written as they are.
TEST(MessageJsonTextTest, Escapes) {
  struct Row {
    const char* name;
    std::string text;
    std::string json;
  };
  // In the row with a backslash before u, the text is six plain characters: the backslash is
  // doubled and the f stays lowercase, since only real escapes get uppercase digits.
  const Row rows[] = {
      {"unit separator", "\x1F", R"("\u001F")"},
      {"escape", "\x1B[0m", R"("\u001B[0m")"},
      {"null character", std::string(1, '\0'), R"("\u0000")"},
      {"DEL", "a\x7F", R"("a\u007F")"},
      {"short forms", "\b\f\n\r\t\"\\", R"("\b\f\n\r\t\"\\")"},
      {"a backslash before u", "\\u001f", R"("\\u001f")"},
      {"solidus and non-ASCII as they are", "/\xC3\xBC\xE2\x80\xA8", "\"/\xC3\xBC\xE2\x80\xA8\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DumpCompact(row.text), row.json);
    // Keys must be escaped just as values are.
    EXPECT_EQ(DumpCompact(Message::object({{row.text, row.text}})),
              "{" + row.json + ":" + row.json + "}");
    EXPECT_EQ(ParseJsonText(row.json), row.text);
  }
}

// Numbers beyond the range of their kind are kept as the text they are written as; the ones
// within it are numbers of the kind their literal gives.
TEST(MessageJsonTextTest, NumbersBeyondTheirRange) {
  struct Row {
    const char* json;
    Message value;
  };
  // The value decides, not the exponent: 0.000001e314 is 1e308 and fits a double, whereas
  // 1230.0e306 is 1.23e309 and stays text. Numbers too small become 0.0. The last row has the same
  // characters as a number, a string and a comment, and only the first needs converting.
  const Row rows[] = {
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", "18446744073709551616"},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775809", "-9223372036854775809"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"1e308", 1e308},
      {"1e309", "1e309"},
      {"-1.5E+400", "-1.5E+400"},
      {"0.000001e314", 1e308},
      {"1230.0e306", "1230.0e306"},
      {"123.0e306", 1.23e308},
      {"1e-400", 0.0},
      {"1e99999999999999999999", "1e99999999999999999999"},
      {"1e-99999999999999999999", 0.0},
      {"0e999999", 0.0},
      {"[1e400, \"1e400\", /* 1e400 */ 2]", Message::array({"1e400", "1e400", 2})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    const Message value = ParseJsonText(row.json);
    EXPECT_EQ(value, row.value);
    // The library compares numbers of different kinds by value, so equality alone would let an
    // integer pass for a float.
    EXPECT_EQ(value.type(), row.value.type());
  }
  // Keeping large numbers as text must not loosen the grammar: a leading zero, a point without
  // digits or trailing characters are still errors.
  for (const char* bad : {"01e400", "1.e400", "-", "1e400x", "[1e400,]"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseJsonText(bad), SerializationError);
  }
}

}  // namespace
}  // namespace values
