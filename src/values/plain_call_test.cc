#include "values/plain_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "values/buffer_pool.h"
#include "values/cbor_codec.h"
#include "values/message.h"
#include "values/variant_convert.h"

namespace values {
namespace {

// Frees the buffer of a record, also an empty one (ClearVariant leaves those).
void Release(Variant& v) {
  // The type stays as it is, so a second call would hand the pointer to Free again: call this once
  // per record, after its last use.
  if (v.type == component::kTypeText || v.type == component::kTypeBinary) {
    BufferPool::Free(v.buffer.pointer);
  }
}

// `method` is a Message rather than an integer so that a test can pass numbers the parser must
// refuse, such as -1. The order of the members here does not matter to the tests: the parser takes
// map keys in order only, and the plain cases depend on EncodeCbor writing them that way.
Bytes Call(Message params, Message method = 1) {
  return EncodeCbor(
      Message{{"type", 2}, {"metNumber", std::move(method)}, {"params", std::move(params)}});
}

// A refusal only sends the request to the general path, so a row expecting false may still hold
// well-formed CBOR, as the float does.
TEST(PlainCallTest, TakesPlainCallsOnly) {
  struct Case {
    const char* name;
    Bytes body;
    bool plain;
  };
  // The method 4294967296 is 2^32, whose low 32 bits are all zero: a parser that cut the number
  // down instead of checking its range would take it for method 0.
  const Case cases[] = {
      {"integers, text, null, booleans", Call({1, -2, "ä", nullptr, true, false}), true},
      {"byte string, binary and date objects, empty object",
       Call({ByteString(Bytes{1}),
             {{"binary", ByteString(Bytes{2})}},
             {{"date", {{"day", 1}, {"year", 2000}}}},
             Message::object()}),
       true},
      {"no parameters", Call(Message::array()), true},
      {"a float", Call({1.5}), false},
      {"a nested array", Call({Message::array({1})}), false},
      {"an object of another member", Call({{{"x", 1}}}), false},
      {"a binary of a text", Call({{{"binary", "abc"}}}), false},
      {"a date of a text", Call({{{"date", {{"year", "2000"}}}}}), false},
      {"a negative method", Call({1}, -1), false},
      {"a method beyond 32 bits", Call({1}, 4294967296ULL), false},
      {"another type", EncodeCbor(Message{{"type", 4}, {"metNumber", 1}, {"params", {1}}}), false},
      {"another member",
       EncodeCbor(Message{{"type", 2}, {"metNumber", 1}, {"params", {1}}, {"z", 0}}), false},
      {"a wide head",
       {0xA3, 0x64, 't', 'y', 'p',  'e',  0x18, 0x02, 0x69, 'm', 'e', 't', 'N', 'u',
        'm',  'b',  'e', 'r', 0x01, 0x66, 'p',  'a',  'r',  'a', 'm', 's', 0x80},
       false},
      {"invalid UTF-8",
       {0xA3, 0x64, 't', 'y',  'p',  'e', 0x02, 0x69, 'm', 'e', 't', 'N',  'u',  'm',
        'b',  'e',  'r', 0x01, 0x66, 'p', 'a',  'r',  'a', 'm', 's', 0x81, 0x61, 0xFF},
       false},
      {"a tag",
       {0xA3, 0x64, 't', 'y',  'p',  'e', 0x02, 0x69, 'm', 'e', 't', 'N',  'u',  'm',
        'b',  'e',  'r', 0x01, 0x66, 'p', 'a',  'r',  'a', 'm', 's', 0x81, 0xC1, 0x01},
       false},
      {"undefined",
       {0xA3, 0x64, 't', 'y',  'p',  'e', 0x02, 0x69, 'm', 'e', 't', 'N',  'u', 'm',
        'b',  'e',  'r', 0x01, 0x66, 'p', 'a',  'r',  'a', 'm', 's', 0x81, 0xF7},
       false},
      {"an array announcing more than its bytes",
       {0xA3, 0x64, 't',  'y',  'p', 'e', 0x02, 0x69, 'm', 'e', 't',  'N',  'u',  'm',  'b',
        'e',  'r',  0x01, 0x66, 'p', 'a', 'r',  'a',  'm', 's', 0x9A, 0x7F, 0xFF, 0xFF, 0xFF},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainCall call;
    EXPECT_EQ(ParsePlainCall(c.body.data(), c.body.size(), /*callType=*/2, call), c.plain);
  }
  // The appended zero byte is a complete CBOR item by itself, the integer 0, so the parser has to
  // notice that the map ended before the body did.
  Bytes trailing = Call({1});
  trailing.push_back(0);
  PlainCall call;
  EXPECT_FALSE(ParsePlainCall(trailing.data(), trailing.size(), /*callType=*/2, call));
}

// Parameters past those kept are still checked and counted, but take no memory.
TEST(PlainCallTest, ParametersPastTheKeptOnesAreCheckedAndCountedOnly) {
  const Message params = Message::array({1, "two", nullptr, true, 5});
  const Bytes body = Call(params);
  PlainCall call;
  // With `kept` at 2, the integer 1 and the text "two" are stored, while `supplied` still reaches
  // 5.
  ASSERT_TRUE(ParsePlainCall(body.data(), body.size(), /*callType=*/2, call, /*kept=*/2));
  EXPECT_EQ(call.supplied, 5u);
  ASSERT_EQ(call.parameters.size(), 2u);
  EXPECT_EQ(call.parameters[1].kind, PlainParameter::Kind::kText);
  // The span covers all five elements, not just the two kept: a reply that carries the parameters
  // back would otherwise lose the last three.
  EXPECT_EQ(Bytes(call.params, call.params + call.paramsSize), EncodeCbor(params));

  // The float stands third while only one parameter is kept, so the refusal must come from
  // checking an element that is not stored.
  const Bytes withFloat = Call(Message::array({1, 2, 0.5}));
  EXPECT_FALSE(ParsePlainCall(withFloat.data(), withFloat.size(), /*callType=*/2, call, 1));
}

// Each plain parameter becomes the record MessageValueToVariant makes of its value, and each
// record is written as the encoder writes its message form.
TEST(PlainCallTest, RecordsAndEncodingMatchTheMessageForms) {
  // The integers sit at edges of the encoding: 23 still fits into the head byte and 24 needs a
  // second one; -25 is encoded as 24 in the negative type. 4294967297 is 2^32 + 1, of which a
  // record keeps the low 32 bits, 1.
  const Message params = Message::array({0,
                                         23,
                                         24,
                                         -1,
                                         -25,
                                         4294967297ULL,
                                         INT64_MIN,
                                         "",
                                         "abc",
                                         std::string("a\0b", 3),
                                         "Grüße 😀",
                                         nullptr,
                                         true,
                                         false,
                                         ByteString(Bytes{}),
                                         ByteString(Bytes{9, 8}),
                                         Message{{"binary", ByteString(Bytes{7})}},
                                         Message{{"date",
                                                  {{"day", 31},
                                                   {"hour", 23},
                                                   {"minute", 59},
                                                   {"month", 12},
                                                   {"second", 58},
                                                   {"year", 1999}}}},
                                         Message{{"date", {{"extra", 5}, {"year", -3}}}},
                                         Message::object()});
  const Bytes body = Call(params);
  PlainCall call;
  ASSERT_TRUE(ParsePlainCall(body.data(), body.size(), /*callType=*/2, call));
  // Stops the test on a mismatch, since the loop indexes both lists by the same position.
  ASSERT_EQ(call.parameters.size(), params.size());
  EXPECT_EQ(Bytes(call.params, call.params + call.paramsSize), EncodeCbor(params));
  for (std::size_t i = 0; i < params.size(); ++i) {
    SCOPED_TRACE(DumpCompact(params[i]));
    Variant plain{};
    Variant general{};
    PlainParameterToVariant(call.parameters[i], plain);
    ASSERT_TRUE(MessageValueToVariant(params[i], general));
    ASSERT_EQ(plain.type, general.type);
    Message fromPlain;
    Message fromGeneral;
    VariantToMessageValue(plain, fromPlain);
    VariantToMessageValue(general, fromGeneral);
    // The records are compared through their message values because each owns its own buffer, so
    // the pointers inside differ even for equal texts.
    EXPECT_EQ(fromPlain, fromGeneral);
    GatherBuffer encoded;
    AppendVariantCbor(plain, kCborNull, encoded);
    // The reference is `fromGeneral`, not params[i], because a record may change the value:
    // 4294967297 comes back as 1. For a record without a message form, kCborNull has to match what
    // the untouched `fromGeneral` encodes to.
    EXPECT_EQ(Bytes(encoded.Bytes(), encoded.Bytes() + encoded.Size()), EncodeCbor(fromGeneral));
    Release(plain);
    Release(general);
  }
}

}  // namespace
// The locator sees only the first bytes of a body: it must find the large byte string as soon as
// its head has come, and find nothing where the bytes before it are not yet there or not plain.
TEST(PlainCallTest, FindsTheFirstLargeByteStringParameterFromTheFirstBytes) {
  constexpr std::size_t kLeast = 1000;
  const Bytes large(kLeast, 0x5A);
  const Bytes small(kLeast - 1, 0x5B);
  struct Case {
    const char* name;
    Bytes body;
    bool found;
  };
  const Case cases[] = {
      {"a byte string", Call({ByteString(large)}), true},
      {"a binary object after plain values",
       Call({1, "text", nullptr, {{"date", {{"year", 2000}}}}, {{"binary", ByteString(large)}}}),
       true},
      {"the first of two", Call({ByteString(large), ByteString(Bytes(2 * kLeast, 1))}), true},
      {"after a smaller one", Call({ByteString(small), ByteString(large)}), true},
      {"only smaller ones", Call({ByteString(small)}), false},
      {"after a float (not plain)", Call({1.5, ByteString(large)}), false},
      {"inside a nested array (not plain)", Call({Message::array({ByteString(large)})}), false},
      {"no params", EncodeCbor(Message{{"type", 2}, {"metNumber", 1}, {"x", ByteString(large)}}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<BytesSpan> whole = FindLargeParameter(c.body.data(), c.body.size(), kLeast);
    if (!c.found) {
      EXPECT_FALSE(whole);
      continue;
    }
    // Where the large string's bytes begin (its bytes occur nowhere else in the body).
    const auto offset = static_cast<std::size_t>(
        std::search(c.body.begin(), c.body.end(), large.begin(), large.end()) - c.body.begin());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->offset, offset);
    EXPECT_EQ(whole->size, kLeast);
    // Found as soon as its head has come, and not before.
    const std::optional<BytesSpan> headOnly = FindLargeParameter(c.body.data(), offset, kLeast);
    ASSERT_TRUE(headOnly);
    EXPECT_EQ(headOnly->offset, offset);
    EXPECT_FALSE(FindLargeParameter(c.body.data(), offset - 1, kLeast));
  }
}

}  // namespace values
