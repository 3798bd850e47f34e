/*
 * Checks the conversions in both directions, their array forms and the clearing of records. Tables
 * pair an input with its expected result, and a loop runs them under a trace that names the case.
 * Failing conversions of single values start from a marker text or a byte pattern, so that a write
 * to the output shows. Buffers allocated by successful conversions are held by a Records object,
 * which frees them when the test ends.
 */
#include "values/variant_convert.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "values/lib_exception.h"

namespace values {
namespace {

using namespace component;

Message Json(const char* text) { return Message::parse(text); }

Variant Record(std::uint16_t type) {
  Variant v;
  // Clears the whole record, padding included, because SameBytes later compares raw bytes.
  std::memset(&v, 0, sizeof(v));
  v.type = type;
  return v;
}

// A record filled with a pattern, to show that an operation wrote nothing.
Variant Sentinel() {
  Variant v;
  // No byte of the pattern is zero, so even a conversion that merely stored zeros would be
  // noticed.
  std::memset(&v, 0xAB, sizeof(v));
  return v;
}

// Comparing raw bytes also catches a write to a field that the type code does not select.
bool SameBytes(const Variant& a, const Variant& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Releases what a conversion allocated, zero-count buffers included (ClearVariant leaves those).
struct Records {
  // Frees directly and without looking at the count; a null pointer does no harm to free. Narrow
  // text is left out because no conversion makes such a record, so its buffer would belong to
  // someone else.
  ~Records() {
    for (Variant& v : all) {
      if (v.type == kTypeText || v.type == kTypeBinary) std::free(v.buffer.pointer);
    }
  }
  // The record's buffer is freed with this object from here on. The reference holds until the next
  // Add, since a growing vector may move its records.
  Variant& Add(Variant v) {
    all.push_back(v);
    return all.back();
  }
  std::vector<Variant> all;
};

// Five characters, one of them accented.
const std::string kAccented = "h\xC3\xA9llo";
const char16_t kAccentedUnits[] = u"h\u00E9llo";
// U+1F600 lies beyond 16 bits and takes the two units D83D DE00, so this text has three units
// before its zero.
const char16_t kNonBmpUnits[] = u"a\U0001F600";
// Has no terminating zero, so the count in the record is what ends the text.
char16_t kEmbeddedZero[] = {u'a', 0, u'b'};
// A high surrogate with no low surrogate after it, which is not valid UTF-16.
char16_t kLoneSurrogate[] = {u'a', char16_t(0xD800)};
char kThreeLetters[] = "abc";
char kInvalidNarrow[] = "a\xFFz";
std::uint8_t kThreeBytes[] = {1, 0, 255};

// ---- Variant to message value ------------------------------------------------------------

struct ToMessageCase {
  const char* name;
  // Buffers in these records are static arrays or null, so the cases must not be cleared or freed.
  Variant record;
  std::optional<Message> expected;  // nullopt: no conversion
};

// The type is a parameter so that both integer codes, and codes without a conversion, can carry a
// value.
Variant Int32(std::uint16_t type, std::int32_t value) {
  Variant v = Record(type);
  v.int32Value = value;
  return v;
}

Variant UInt32(std::uint16_t type, std::uint32_t value) {
  Variant v = Record(type);
  v.uint32Value = value;
  return v;
}

Variant Double(std::uint16_t type, double value) {
  Variant v = Record(type);
  v.doubleValue = value;
  return v;
}

// Takes a byte, not a bool, so that a case can store 2, which a bool would turn into 1.
Variant Bool(std::uint8_t byte) {
  Variant v = Record(kTypeBool);
  v.boolValue = byte;
  return v;
}

// Borrows the pointer and copies nothing. The count is stored as given and may disagree with the
// buffer, which several cases depend on.
Variant Buffer(std::uint16_t type, void* pointer, std::uint32_t count) {
  Variant v = Record(type);
  v.buffer.pointer = pointer;
  v.buffer.count = count;
  return v;
}

// A std::tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024 and must
// appear in the message as year 2024, month 1.
Variant Date() {
  Variant v = Record(kTypeDate);
  v.dateValue.tm_year = 124;
  v.dateValue.tm_mon = 0;
  v.dateValue.tm_mday = 15;
  v.dateValue.tm_hour = 10;
  v.dateValue.tm_min = 30;
  v.dateValue.tm_sec = 5;
  return v;
}

// Built by hand and not with the converter's BinaryObject, so the expected value is independent of
// it.
Message Binary(Bytes bytes) {
  Message m = Message::object();
  m["binary"] = ByteString(std::move(bytes));
  return m;
}

std::vector<ToMessageCase> ToMessageCases() {
  // The u suffix matters: 7u makes an unsigned message value and 7 a signed one, and the test
  // compares kinds as well as values. The counts that disagree with their buffers show which rule
  // wins: narrow text ignores its count, text stops at it, and a null pointer gives an empty
  // result even with a count of 3.
  std::vector<ToMessageCase> cases = {
      {"zeroed record", Record(kTypeEmpty), Message::object()},
      {"null", Record(kTypeNull), Message(nullptr)},
      {"int32 -5", Int32(kTypeInt32, -5), Message(-5)},
      {"int32 alt 0xFFFFFFFF", Int32(kTypeInt32Alt, -1), Message(-1)},
      {"uint32 0xFFFFFFFF", UInt32(kTypeUInt32, 0xFFFFFFFFu), Message(4294967295u)},
      {"uint32 alt 7", UInt32(kTypeUInt32Alt, 7), Message(7u)},
      {"double", Double(kTypeDouble, 2.5), Message(2.5)},
      {"double alt", Double(kTypeDoubleAlt, -0.125), Message(-0.125)},
      {"date", Date(),
       Json(R"({"date": {"day": 15, "hour": 10, "minute": 30, "month": 1, "second": 5,
                         "year": 2024}})")},
      {"narrow text read to its zero byte, count 99", Buffer(kTypeNarrowText, kThreeLetters, 99),
       Message("abc")},
      {"narrow text null pointer", Buffer(kTypeNarrowText, nullptr, 4), Message("")},
      {"narrow text with an invalid byte", Buffer(kTypeNarrowText, kInvalidNarrow, 3),
       Message("a\xEF\xBF\xBDz")},
      {"bool 0", Bool(0), Message(false)},
      {"bool 1", Bool(1), Message(true)},
      {"bool 2", Bool(2), Message(true)},
      {"text accented", Buffer(kTypeText, const_cast<char16_t*>(kAccentedUnits), 5),
       Message(kAccented)},
      {"text non-BMP", Buffer(kTypeText, const_cast<char16_t*>(kNonBmpUnits), 3),
       Message("a\xF0\x9F\x98\x80")},
      {"text shorter count", Buffer(kTypeText, const_cast<char16_t*>(kAccentedUnits), 2),
       Message("h\xC3\xA9")},
      {"text zero units inside the count", Buffer(kTypeText, kEmbeddedZero, 3),
       Message(std::string("a\0b", 3))},
      {"text count 0, null pointer", Buffer(kTypeText, nullptr, 0), Message("")},
      {"text negative count", Buffer(kTypeText, kEmbeddedZero, 0x80000000u), Message("")},
      {"text null pointer, count 3", Buffer(kTypeText, nullptr, 3), Message("")},
      {"binary", Buffer(kTypeBinary, kThreeBytes, 3), Binary({1, 0, 255})},
      {"binary count 0", Buffer(kTypeBinary, kThreeBytes, 0), Binary({})},
      {"binary null pointer, count 3", Buffer(kTypeBinary, nullptr, 3), Binary({})},
  };
  Variant target = Int32(kTypeInt32, 1);
  Variant reference = Record(kTypeReference);
  reference.reference = &target;
  cases.push_back({"reference", reference, std::nullopt});
  // These codes reach the default branch. The record holds a real integer, so treating one of them
  // as a number would give a visible result.
  for (std::uint16_t code : {2, 6, 9, 10, 13, 14, 15, 17, 18, 21, 24, 0xFFFF}) {
    cases.push_back({"unconverted code", Int32(code, 1), std::nullopt});
  }
  return cases;
}

TEST(VariantToMessageValueTest, EveryTypeCode) {
  for (const ToMessageCase& c : ToMessageCases()) {
    SCOPED_TRACE(std::string(c.name) + " (type " + std::to_string(c.record.type) + ")");
    // A text that no case expects, so an output left alone can be told from one that was written.
    Message out = "untouched";
    const bool converted = VariantToMessageValue(c.record, out);
    if (!c.expected) {
      EXPECT_FALSE(converted);
      EXPECT_EQ(out, "untouched");
      continue;
    }
    EXPECT_TRUE(converted);
    EXPECT_EQ(out, *c.expected);
    // Numbers must also keep their kind: signed, unsigned or floating.
    EXPECT_EQ(out.type(), c.expected->type());
  }
}

TEST(VariantToMessageValueTest, InvalidTextRaisesAndLeavesOutput) {
  Message out = "untouched";
  try {
    // The text is decoded into a string of its own before the output is assigned, so the throw
    // comes before any change to it.
    VariantToMessageValue(Buffer(kTypeText, kLoneSurrogate, 2), out);
    ADD_FAILURE() << "no exception";
  } catch (const lib_exception& e) {
    EXPECT_STREQ(e.what(), "Invalid UTF-16");
  }
  EXPECT_EQ(out, "untouched");
}

// ---- Message value to variant ------------------------------------------------------------

struct ToVariantCase {
  const char* name;
  Message value;
  std::uint16_t type;
  // Looks at the value behind the type code; the loop has compared the code itself before calling
  // it.
  std::function<void(const Variant&)> check;
};

// The length comes from the count, so zero units inside the text are kept and the terminating one
// is left out.
std::u16string Units(const Variant& v) { return std::u16string(v.buffer.text, v.buffer.count); }

Bytes BufferBytes(const Variant& v) {
  return Bytes(v.buffer.bytes, v.buffer.bytes + v.buffer.count);
}

// Arguments are on the scales of std::tm: year less 1900, month from 0. The weekday, day of year
// and zone fields have no source in the message and must come out as zero.
void ExpectDate(const Variant& v, int year, int mon, int mday, int hour, int min, int sec) {
  const std::tm& t = v.dateValue;
  EXPECT_EQ(t.tm_year, year);
  EXPECT_EQ(t.tm_mon, mon);
  EXPECT_EQ(t.tm_mday, mday);
  EXPECT_EQ(t.tm_hour, hour);
  EXPECT_EQ(t.tm_min, min);
  EXPECT_EQ(t.tm_sec, sec);
  EXPECT_EQ(t.tm_wday, 0);
  EXPECT_EQ(t.tm_yday, 0);
  EXPECT_EQ(t.tm_isdst, 0);
  EXPECT_EQ(t.tm_gmtoff, 0);
  EXPECT_EQ(t.tm_zone, nullptr);
}

// The expected value is captured by copy, because the check runs long after this function has
// returned.
std::function<void(const Variant&)> Int32Is(std::int32_t expected) {
  return [expected](const Variant& v) { EXPECT_EQ(v.int32Value, expected); };
}

std::function<void(const Variant&)> TextIs(std::u16string expected) {
  return [expected](const Variant& v) {
    EXPECT_EQ(Units(v), expected);
    ASSERT_NE(v.buffer.text, nullptr);
    // This unit lies one past the count but still inside the buffer, which is allocated with room
    // for it.
    EXPECT_EQ(v.buffer.text[v.buffer.count], 0) << "terminating zero unit";
  };
}

// Meant for byte strings with content. The empty ones check just the count, because their pointer
// may or may not be null.
std::function<void(const Variant&)> BytesAre(Bytes expected) {
  return [expected](const Variant& v) {
    EXPECT_EQ(BufferBytes(v), expected);
    EXPECT_NE(v.buffer.bytes, nullptr);
  };
}

// Holds when the case starts from a zeroed record and the conversion sets nothing but the type
// code, or stores a zero as false does.
const auto kNothingElse = [](const Variant& v) { EXPECT_TRUE(SameBytes(v, Record(v.type))); };

std::vector<ToVariantCase> ToVariantCases() {
  // Carries both members to show that the date wins. The year 2000 is stored as 100, and month 2
  // as 1.
  Message mixed = Json(R"({"date": {"year": 2000, "month": 2, "day": 29}})");
  mixed["binary"] = ByteString(Bytes{1});
  // The four letters are stored as they stand, one byte each, so the record has a count of 4.
  Message binaryText = Json(R"({"binary": "QUJD"})");
  // Integers keep their low 32 bits: the smallest signed 64-bit value has none of them set and
  // gives 0, the largest unsigned has them all set and gives -1. Absent date fields count as 0
  // before the shift to std::tm, so a lone year gives month -1, and a date that is no object gives
  // year -1900.
  return {
      {"null", nullptr, kTypeNull, kNothingElse},
      {"true", true, kTypeBool, [](const Variant& v) { EXPECT_EQ(v.boolValue, 1); }},
      {"false", false, kTypeBool, kNothingElse},
      {"small integer", 7, kTypeInt32, Int32Is(7)},
      {"negative integer", -5, kTypeInt32, Int32Is(-5)},
      {"4294967297 keeps its low 32 bits", std::uint64_t{4294967297u}, kTypeInt32, Int32Is(1)},
      {"2147483648", std::int64_t{2147483648}, kTypeInt32, Int32Is(INT32_MIN)},
      {"largest unsigned", UINT64_MAX, kTypeInt32, Int32Is(-1)},
      {"smallest signed", INT64_MIN, kTypeInt32, Int32Is(0)},
      {"double", 2.5, kTypeDouble, [](const Variant& v) { EXPECT_EQ(v.doubleValue, 2.5); }},
      {"accented text", kAccented, kTypeText, TextIs(u"h\u00E9llo")},
      {"non-BMP text", "a\xF0\x9F\x98\x80", kTypeText, TextIs(u"a\U0001F600")},
      {"empty text", "", kTypeText, TextIs(u"")},
      {"byte string", ByteString(Bytes{1, 0, 255}), kTypeBinary, BytesAre({1, 0, 255})},
      {"empty byte string", ByteString(Bytes{}), kTypeBinary,
       [](const Variant& v) { EXPECT_EQ(v.buffer.count, 0u); }},
      {"empty object", Message::object(), kTypeEmpty, kNothingElse},
      {"date", Json(R"({"date": {"day": 15, "hour": 10, "minute": 30, "month": 1,
                                 "second": 5, "year": 2024}})"),
       kTypeDate, [](const Variant& v) { ExpectDate(v, 124, 0, 15, 10, 30, 5); }},
      {"date of a year only", Json(R"({"date": {"year": 2024}})"), kTypeDate,
       [](const Variant& v) { ExpectDate(v, 124, -1, 0, 0, 0, 0); }},
      {"date that is no object", Json(R"({"date": 5})"), kTypeDate,
       [](const Variant& v) { ExpectDate(v, -1900, -1, 0, 0, 0, 0); }},
      {"date and binary is a date", mixed, kTypeDate,
       [](const Variant& v) { ExpectDate(v, 100, 1, 29, 0, 0, 0); }},
      {"binary object", Binary({9, 8, 7}), kTypeBinary, BytesAre({9, 8, 7})},
      {"binary text taken as its bytes", binaryText, kTypeBinary, BytesAre({'Q', 'U', 'J', 'D'})},
      {"binary of another kind", Json(R"({"binary": 5})"), kTypeBinary,
       [](const Variant& v) { EXPECT_EQ(v.buffer.count, 0u); }},
      {"other members convert as nothing", Json(R"({"when": 1})"), kTypeEmpty, kNothingElse},
  };
}

TEST(MessageValueToVariantTest, EveryKind) {
  Records records;
  for (const ToVariantCase& c : ToVariantCases()) {
    SCOPED_TRACE(c.name);
    Variant& v = records.Add(Record(kTypeEmpty));
    EXPECT_TRUE(MessageValueToVariant(c.value, v));
    EXPECT_EQ(v.type, c.type);
    c.check(v);
  }
}

TEST(MessageValueToVariantTest, TextBufferHoldsTheUnitsAndAZeroUnit) {
  Records records;
  Variant& v = records.Add(Record(kTypeEmpty));
  ASSERT_TRUE(MessageValueToVariant(kAccented, v));
  // Six UTF-8 bytes become five units, so this text also goes through the step that shrinks the
  // buffer.
  EXPECT_EQ(v.buffer.count, 5u);
  // (5 + 1) units of 2 bytes: the 12-byte buffer ends in a zero unit.
  EXPECT_EQ(std::memcmp(v.buffer.text, kAccentedUnits, 12), 0);
  Message back;
  ASSERT_TRUE(VariantToMessageValue(v, back));
  EXPECT_EQ(back, kAccented);
}

TEST(MessageValueToVariantTest, KindsWithoutConversionLeaveTheRecord) {
  for (const char* text : {"[]", "[1, 2]"}) {
    SCOPED_TRACE(text);
    Variant v = Sentinel();
    EXPECT_FALSE(MessageValueToVariant(Json(text), v));
    EXPECT_TRUE(SameBytes(v, Sentinel()));
  }
  // The discarded kind matches none of the converter's tests and reaches its last branch, so it
  // too must leave the record alone.
  Variant v = Sentinel();
  EXPECT_FALSE(MessageValueToVariant(Message(Message::value_t::discarded), v));
  EXPECT_TRUE(SameBytes(v, Sentinel()));
}

TEST(MessageValueToVariantTest, FailuresLeaveTheRecord) {
  struct Case {
    const char* name;
    Message value;
    const char* message;
  };
  // The first two texts differ in how they fail: FF cannot occur in UTF-8 at all, while E2 82
  // begins a three-byte sequence that the text ends too early.
  const std::vector<Case> cases = {
      {"invalid UTF-8", "a\xFF", "Invalid UTF-8"},
      {"cut-off UTF-8", "a\xE2\x82", "Not enough space"},
      {"date field of the wrong kind", Json(R"({"date": {"year": 1, "day": [1]}})"),
       "Not an integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variant v = Sentinel();
    try {
      MessageValueToVariant(c.value, v);
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      // Caught through the base class, so the case checks the message and not the type of the
      // exception.
      EXPECT_STREQ(e.what(), c.message);
    }
    // Text is decoded and date fields are read before the first write to the record, which is what
    // this relies on.
    EXPECT_TRUE(SameBytes(v, Sentinel()));
  }
}

TEST(MessageValueToVariantTest, RoundTrips) {
  // Holds values that survive the trip exactly. Numbers over 32 bits would lose their upper half,
  // and a bare byte string would come back as an object with a "binary" member. 0.1 has no exact
  // binary form, so it compares equal only if the double is passed on unrounded.
  const std::vector<Message> values = {
      Message(nullptr),
      Message(true),
      Message(-5),
      Message(0.1),
      Message(kAccented),
      Message("a\xF0\x9F\x98\x80"),
      Binary({1, 2, 3}),
      Message::object(),
      Json(R"({"date": {"day": 31, "hour": 23, "minute": 59, "month": 12, "second": 58,
                        "year": 1999}})"),
  };
  Records records;
  for (const Message& value : values) {
    SCOPED_TRACE(value.dump());
    Variant& v = records.Add(Record(kTypeEmpty));
    ASSERT_TRUE(MessageValueToVariant(value, v));
    Message back;
    ASSERT_TRUE(VariantToMessageValue(v, back));
    EXPECT_EQ(back, value);
  }
}

TEST(MessageValueToVariantTest, LargeBinaryRoundTrip) {
  // 16 << 20 is 16777216 bytes, which still fits the record's 32-bit count.
  Bytes bytes(16 << 20);
  // Because 7 and 256 share no factor, the pattern runs through all 256 byte values before it
  // repeats, so a copy shifted by fewer than 256 bytes would differ.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  Records records;
  Variant& v = records.Add(Record(kTypeEmpty));
  ASSERT_TRUE(MessageValueToVariant(ByteString(bytes), v));
  ASSERT_EQ(v.buffer.count, bytes.size());
  Message back;
  ASSERT_TRUE(VariantToMessageValue(v, back));
  const Bytes& copied = back["binary"].get_binary();
  EXPECT_TRUE(copied == bytes);
}

// ---- Arrays ------------------------------------------------------------------------------

TEST(MessageArrayToVariantsTest, FillsRecordsBelowBothLengths) {
  Records records;
  // Two records for three elements: the size of the vector is the limit, and the conversion does
  // not grow it, so the last element is dropped.
  records.all.assign(2, Record(kTypeEmpty));
  MessageArrayToVariants(Json(R"([7, "x", null])"), records.all);
  EXPECT_EQ(records.all[0].type, kTypeInt32);
  EXPECT_EQ(records.all[0].int32Value, 7);
  EXPECT_EQ(records.all[1].type, kTypeText);
  EXPECT_EQ(Units(records.all[1]), u"x");

  // The opposite case, with fewer elements than records. The nested array has no record form, yet
  // the boolean after it must still land in record 1.
  Records more;
  more.all.assign(3, Record(kTypeEmpty));
  MessageArrayToVariants(Json(R"([[1], true])"), more.all);
  EXPECT_TRUE(SameBytes(more.all[0], Record(kTypeEmpty))) << "element without conversion";
  EXPECT_EQ(more.all[1].type, kTypeBool);
  EXPECT_TRUE(SameBytes(more.all[2], Record(kTypeEmpty))) << "beyond the array";
}

TEST(MessageArrayToVariantsTest, RefusesWhatIsNoArray) {
  // The last input is a string that merely looks like an array, so the refusal must go by the kind
  // of the value.
  for (const char* text : {"null", "{}", "5", R"("[1]")"}) {
    SCOPED_TRACE(text);
    // A plain vector is enough, because the refusal comes before any buffer is allocated.
    std::vector<Variant> records(1, Record(kTypeEmpty));
    try {
      MessageArrayToVariants(Json(text), records);
      ADD_FAILURE() << "no exception";
    } catch (const conversion_error& e) {
      EXPECT_STREQ(e.what(), "Invalid arguments");
    }
  }
}

TEST(VariantsToMessageArrayTest, AppendsOneElementPerRecord) {
  // Code 2 has no message form and becomes null, so the boolean after it keeps its position. The 0
  // already in the array stays in front.
  const std::vector<Variant> records = {Int32(kTypeInt32, 4), Int32(2, 9), Bool(2)};
  Message array = Json("[0]");
  VariantsToMessageArray(records, array);
  EXPECT_EQ(array, Json("[0, 4, null, true]"));

  for (const char* text : {"null", "{}", "1"}) {
    SCOPED_TRACE(text);
    Message notArray = Json(text);
    try {
      VariantsToMessageArray(records, notArray);
      ADD_FAILURE() << "no exception";
    } catch (const conversion_error& e) {
      EXPECT_STREQ(e.what(), "Bad array cast");
    }
    // The kind is checked before anything is appended; without that, a null value could quietly
    // turn into an array.
    EXPECT_EQ(notArray, Json(text));
  }
}

// ---- Clearing ----------------------------------------------------------------------------

void* Malloced(const void* bytes, std::size_t size) {
  // Clearing hands the buffer to BufferPool::Free, so a record that will be released needs heap
  // memory, not one of the static arrays.
  void* block = std::malloc(size);
  std::memcpy(block, bytes, size);
  return block;
}

TEST(ClearVariantTest, ReleasesBuffersWithACount) {
  for (std::uint16_t type : {kTypeNarrowText, kTypeText, kTypeBinary}) {
    SCOPED_TRACE(type);
    // The count of 2 does not match the block's 4 bytes for the narrow types. For clearing it
    // matters only that the count is not 0.
    Variant v = Buffer(type, Malloced("abcd", 4), 2);
    ClearVariant(v);
    EXPECT_EQ(v.buffer.pointer, nullptr);
    EXPECT_EQ(v.type, type);
    EXPECT_EQ(v.buffer.count, 2u);
    ClearVariant(v);  // a cleared record stays cleared
    EXPECT_EQ(v.buffer.pointer, nullptr);
  }
}

TEST(ClearVariantTest, LeavesZeroCountBuffersAndOtherKinds) {
  void* block = Malloced("ab", 2);
  Variant text = Buffer(kTypeText, block, 0);
  ClearVariant(text);
  EXPECT_EQ(text.buffer.pointer, block);
  // Clearing left this block alone because of its zero count, so the test still owns it.
  std::free(block);

  // The last record points to a static array, which must not be freed; its code 9 is not a buffer
  // type, so clearing ignores it. The binary record has a count but a null pointer, so nothing is
  // released there either.
  for (Variant v : {Int32(kTypeInt32, -1), Double(kTypeDouble, 1.0), Date(),
                    Buffer(kTypeBinary, nullptr, 3), Buffer(9, kThreeBytes, 3)}) {
    SCOPED_TRACE(v.type);
    const Variant before = v;
    ClearVariant(v);
    EXPECT_TRUE(SameBytes(v, before));
  }
}

TEST(ClearVariantTest, FollowsReferences) {
  // The walk goes from outer through middle to target. The target alone loses its buffer, and the
  // references on the way stay as they were.
  Variant target = Buffer(kTypeText, Malloced("ab", 2), 1);
  Variant middle = Record(kTypeReference);
  middle.reference = &target;
  Variant outer = Record(kTypeReference);
  outer.reference = &middle;
  ClearVariant(outer);
  EXPECT_EQ(target.buffer.pointer, nullptr);
  EXPECT_EQ(middle.reference, &target);

  // A zeroed reference record has a null reference, so the walk returns at its first step.
  Variant dangling = Record(kTypeReference);
  ClearVariant(dangling);
  // A cycle made by a faulty component ends instead of looping forever.
  Variant loop = Record(kTypeReference);
  // Each hop leads back to the same record, so the walk uses up its 64 hops and returns with the
  // record unchanged.
  loop.reference = &loop;
  ClearVariant(loop);
  EXPECT_EQ(loop.reference, &loop);
}

}  // namespace
}  // namespace values
