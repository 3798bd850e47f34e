#include "values/message.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace values {
namespace {

Message Decode(const Bytes& bytes) { return DecodeCbor(bytes.data(), bytes.size()); }

// `depth` arrays nested in one another, built without recursion.
Message NestedArrays(std::size_t depth) {
  Message value = Message::array();
  for (std::size_t i = 1; i < depth; ++i) {
    Message outer = Message::array();
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  return value;
}

// `count` copies of `unit`, then `tail`.
Bytes Repeated(const Bytes& unit, std::size_t count, const Bytes& tail) {
  Bytes bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.insert(bytes.end(), unit.begin(), unit.end());
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

std::string ConversionText(void (*convert)(const Message&), const Message& value) {
  try {
    convert(value);
  } catch (const ConversionError& error) {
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
  const auto int32 = [](const Message& v) { ToInt32(v); };
  const auto int64 = [](const Message& v) { ToInt64(v); };
  const auto uint32 = [](const Message& v) { ToUInt32(v); };
  const auto uint64 = [](const Message& v) { ToUInt64(v); };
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
  for (const Message& value : {Message(1.5), Message("true"), Message(nullptr)}) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(ConversionText(convert, value), "Not a bool");
  }
}

TEST(MessageConversionTest, Text) {
  EXPECT_EQ(ToText("plain \"text\""), "plain \"text\"");
  EXPECT_EQ(ToText(12), "12");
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
  const Message kNotEmpty[] = {nullptr, false, 0, 0.0, " ", Message::array({0}),
                               Message::object({{"a", nullptr}}), ByteString({0})};
  for (const Message& value : kNotEmpty) {
    SCOPED_TRACE(value.dump());
    EXPECT_FALSE(IsEmptyValue(value));
  }
}

TEST(MessageCborTest, InitReplyBytes) {
  const Bytes expected = {0xA2, 0x66, 0x72, 0x65, 0x73, 0x75, 0x6C, 0x74,
                          0xF5, 0x64, 0x74, 0x79, 0x70, 0x65, 0x01};
  EXPECT_EQ(EncodeCbor({{"type", 1}, {"result", true}}), expected);
}

TEST(MessageCborTest, AppendKeepsWhatPrecedes) {
  Bytes out = {0xAA, 0xBB, 0xCC, 0xDD};
  EncodeCborAppend(Message(true), out);
  EXPECT_EQ(out, (Bytes{0xAA, 0xBB, 0xCC, 0xDD, 0xF5}));
}

TEST(MessageCborTest, EncodingForms) {
  struct Row {
    const char* name;
    Message value;
    Bytes cbor;
  };
  const Row rows[] = {
      {"float32 when exact", 1.5, {0xFA, 0x3F, 0xC0, 0x00, 0x00}},
      {"float64 otherwise", 0.1, {0xFB, 0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}},
      {"float64 beyond float32 range",
       1e300,
       {0xFB, 0x7E, 0x37, 0xE4, 0x3C, 0x88, 0x00, 0x75, 0x9C}},
      {"byte string untagged", ByteString({1, 2, 3}), {0x43, 1, 2, 3}},
      {"smallest integer width", 256, {0x19, 0x01, 0x00}},
      {"negative integer", -500, {0x39, 0x01, 0xF3}},
      {"keys in ascending order",
       Message::object({{"b", 1}, {"B", 2}, {"a", 3}}),
       {0xA3, 0x61, 'B', 0x02, 0x61, 'a', 0x03, 0x61, 'b', 0x01}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EncodeCbor(row.value), row.cbor);
    const Message back = Decode(row.cbor);
    EXPECT_EQ(back, row.value);
  }
}

TEST(MessageCborTest, Decoding) {
  struct Row {
    const char* name;
    Bytes cbor;
    Message value;
  };
  const Row rows[] = {
      {"tag ignored", {0xC6, 0x01}, 1},
      {"tag with argument ignored", {0xD9, 0x01, 0x00, 0x43, 1, 2, 3}, ByteString({1, 2, 3})},
      {"chain of tags ignored", {0xD8, 0x20, 0xC7, 0x61, 'x'}, "x"},
      {"half float", {0xF9, 0x3E, 0x00}, 1.5},
      {"indefinite text", {0x7F, 0x61, 'a', 0x62, 'b', 'c', 0xFF}, "abc"},
      {"indefinite map",
       {0xBF, 0x61, 'k', 0x9F, 0xF6, 0xFF, 0xFF},
       Message::object({{"k", Message::array({nullptr})}})},
      {"most negative integer",
       {0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       std::numeric_limits<std::int64_t>::min()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Message value = Decode(row.cbor);
    EXPECT_EQ(value, row.value);
    if (value.is_binary()) {
      EXPECT_FALSE(value.get_binary().has_subtype());
    }
  }
  EXPECT_TRUE(Decode({0xF9, 0x3E, 0x00}).is_number_float());
}

// The kinds of `value` and of everything inside it, in document order, keys included.
std::string Kinds(const Message& value) {
  std::string kinds(1, static_cast<char>('a' + static_cast<int>(value.type())));
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) kinds += "(" + key + ")" + Kinds(member);
  } else if (value.is_array()) {
    for (const Message& item : value) kinds += Kinds(item);
  }
  return kinds;
}

// Every body the library's own reader accepts decodes to the same value with the same kinds;
// every body it refuses is refused. All bodies of one and two bytes, and a table of longer ones.
TEST(MessageCborTest, AgreesWithTheLibraryReader) {
  std::vector<Bytes> bodies = {
      {0x82, 0x01, 0x63, 'a', 'b', 'c'},
      {0xA2, 0x61, 'k', 0x01, 0x61, 'k', 0x02},  // duplicate key: the last one counts
      {0xA2, 0x61, 'b', 0xF5, 0x61, 'a', 0x81, 0xF6},
      {0xBF, 0x7F, 0x61, 'k', 0x61, 'l', 0xFF, 0x5F, 0x41, 1, 0x42, 2, 3, 0xFF, 0xFF},
      {0x9F, 0xC6, 0x82, 0x20, 0x38, 0xFF, 0xFA, 0x7F, 0xC0, 0, 0, 0xFF},
      {0xFB, 0x7F, 0xF0, 0, 0, 0, 0, 0, 0},
      {0xF9, 0x7C, 0x00},
      {0xF9, 0x7E, 0x01},
      {0xF9, 0x80, 0x01},
      {0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x1B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x81, 0x80, 0xA1, 0x60, 0xA0},
      {0xA1, 0x61, 'x', 0xD8, 0x20, 0x9F, 0xBF, 0xFF, 0xFF},
  };
  for (int first = 0; first < 256; ++first) {
    bodies.push_back({static_cast<std::uint8_t>(first)});
    for (int second = 0; second < 256; ++second) {
      bodies.push_back({static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)});
    }
  }
  for (const Bytes& body : bodies) {
    SCOPED_TRACE(testing::PrintToString(body));
    const Message reference = Message::from_cbor(body, /*strict=*/true,
                                                 /*allow_exceptions=*/false,
                                                 Message::cbor_tag_handler_t::ignore);
    if (reference.is_discarded()) {
      EXPECT_THROW(Decode(body), SerializationError);
      continue;
    }
    const Message value = Decode(body);
    EXPECT_EQ(Kinds(value), Kinds(reference));
    EXPECT_EQ(DumpCompact(value), DumpCompact(reference));
  }
}

// The encoding is byte for byte the library's own writer's, at every width boundary.
TEST(MessageCborTest, EncodesAsTheLibraryWriter) {
  std::vector<Message> values = {nullptr, true, false, "", std::string(23, 't'),
                                 std::string(24, 't'), std::string(300, 't'),
                                 std::string(70000, 't'), Message::array(), Message::object()};
  for (const std::uint64_t edge : {std::uint64_t{0}, std::uint64_t{23}, std::uint64_t{0xFF},
                                   std::uint64_t{0xFFFF}, std::uint64_t{0xFFFFFFFF}}) {
    for (const std::uint64_t number : {edge, edge + 1}) {
      values.emplace_back(number);
      values.emplace_back(static_cast<std::int64_t>(number));
      values.emplace_back(-1 - static_cast<std::int64_t>(number));
      values.emplace_back(static_cast<double>(number) + 0.5);
      values.push_back(ByteString(Bytes(number < 70000 ? number : 3, 0xAB)));
      values.push_back(Message::binary(Bytes{1, 2}, number));
    }
  }
  for (const double number : {0.0, -0.0, 1.5, 0.1, 1e300, -1e300, 3.4028234663852886e38,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::denorm_min()}) {
    values.emplace_back(number);
  }
  values.emplace_back(std::numeric_limits<std::int64_t>::min());
  values.emplace_back(std::numeric_limits<std::uint64_t>::max());
  Message nested = Message::object({{"b", Message::array({1, "x", nullptr})}, {"a", 2.5}});
  nested["c"] = Message::array({Message(Message::value_t::discarded), ByteString({7})});
  values.push_back(nested);
  values.push_back(Message(Message::array_t(values.begin(), values.end())));
  values.push_back(NestedArrays(kNestingLimit));
  for (const Message& value : values) {
    SCOPED_TRACE(DumpCompact(value).substr(0, 80));
    EXPECT_EQ(EncodeCbor(value), Message::to_cbor(value));
  }
}

TEST(MessageCborTest, RefusedBodies) {
  struct Row {
    const char* name;
    const char* reason;  // a word of the error text
    Bytes cbor;
  };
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
      {"tag the reader rejects", "tag", {0xC0, 0x61, 'x'}},
      {"tag 21 the reader rejects", "tag", {0xD5, 0x01}},
      {"undefined", "simple value", {0xF7}},
      {"simple value", "simple value", {0xF0}},
      {"one-byte simple value", "simple value", {0xF8, 0x20}},
      {"integer map key", "map key", {0xA1, 0x01, 0x02}},
      {"tagged map key", "map key", {0xA1, 0xC6, 0x61, 'k', 0x02}},
      {"lone break", "break", {0xFF}},
      {"break in a definite array", "break", {0x81, 0xFF}},
      {"indefinite map with a key only", "map key", {0xBF, 0x61, 'k', 0xFF}},
      {"unterminated indefinite array", "end of data", {0x9F, 0x01}},
      {"indefinite chunk in a string", "chunk", {0x7F, 0x7F, 0xFF, 0xFF}},
      {"byte chunk in a text", "chunk", {0x7F, 0x41, 'a', 0xFF}},
      {"indefinite integer", "indefinite", {0x1F}},
      {"reserved additional information", "reserved", {0x1C}},
      {"negative integer below -2^63", "negative", {0x3B, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {"100 KB of 0x81", "nesting", Bytes(100 * 1024, 0x81)},
      {"5000 nested maps", "nesting", Repeated({0xA1, 0x61, 'k'}, 5000, {0x00})},
      {"5000 tags", "nesting", Repeated({0xC6}, 5000, {0x00})},
      {"5000 indefinite arrays", "nesting", Repeated({0x9F}, 5000, Bytes(5000, 0xFF))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      Decode(row.cbor);
      ADD_FAILURE() << "decoded";
    } catch (const SerializationError& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr(row.reason));
    }
  }
}

TEST(MessageNestingTest, LimitBothWays) {
  EXPECT_EQ(Decode(EncodeCbor(NestedArrays(kNestingLimit))), NestedArrays(kNestingLimit));
  EXPECT_NO_THROW(Decode(Repeated({0x81}, kNestingLimit, {0x00})));
  EXPECT_THROW(Decode(Repeated({0x81}, kNestingLimit + 1, {0x00})), SerializationError);
  // An empty map innermost is a level of its own.
  EXPECT_NO_THROW(Decode(Repeated({0x81}, kNestingLimit - 1, {0xA0})));
  EXPECT_THROW(Decode(Repeated({0x81}, kNestingLimit, {0xA0})), SerializationError);

  EXPECT_NO_THROW(EncodeCbor(NestedArrays(kNestingLimit)));
  EXPECT_THROW(EncodeCbor(NestedArrays(kNestingLimit + 1)), SerializationError);
  EXPECT_THROW(DumpCompact(NestedArrays(kNestingLimit + 1)), SerializationError);
  Bytes untouched = {0x01};
  EXPECT_THROW(EncodeCborAppend(NestedArrays(5000), untouched), SerializationError);
  EXPECT_EQ(untouched, Bytes{0x01});

  const auto text = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_EQ(ParseJsonText(text(kNestingLimit)), NestedArrays(kNestingLimit));
  EXPECT_THROW(ParseJsonText(text(kNestingLimit + 1)), SerializationError);
  EXPECT_THROW(ParseJsonText(text(100000)), SerializationError);
}

TEST(MessageJsonTextTest, Parse) {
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
  message["list"] = {1, "x\xFFy", ByteString({0xFF, 0xFE})};
  EXPECT_EQ(DumpCompact(message),
            "{\"data\":\"ABCD\",\"list\":[1,\"x\xEF\xBF\xBDy\",\"__4\"],\"type\":13}");
  EXPECT_EQ(DumpCompact(ByteString({0x01})), "\"AQ\"");
  EXPECT_EQ(DumpCompact(Message::object({{"a", {1.5, nullptr, false}}})),
            R"({"a":[1.5,null,false]})");
}

}  // namespace
}  // namespace values
