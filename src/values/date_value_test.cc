/*
 * Checks the date and binary wrappers against their message forms in both directions. Most cases
 * stand in tables, with SCOPED_TRACE naming the row that fails. Expected dates are built by Tm in
 * the units of std::tm, years since 1900 and months from 0, while the JSON beside them holds full
 * years and months from 1.
 */
#include "values/date_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace values {
namespace {

Message Json(const char* text) { return Message::parse(text); }

std::tm Tm(int year, int mon, int mday, int hour, int min, int sec) {
  std::tm t{};
  t.tm_year = year;
  t.tm_mon = mon;
  t.tm_mday = mday;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  return t;
}

void ExpectTm(const std::tm& actual, const std::tm& expected) {
  EXPECT_EQ(actual.tm_year, expected.tm_year);
  EXPECT_EQ(actual.tm_mon, expected.tm_mon);
  EXPECT_EQ(actual.tm_mday, expected.tm_mday);
  EXPECT_EQ(actual.tm_hour, expected.tm_hour);
  EXPECT_EQ(actual.tm_min, expected.tm_min);
  EXPECT_EQ(actual.tm_sec, expected.tm_sec);
  // Fields that a DateValue does not carry must come out zero or null, whatever the source std::tm
  // held.
  EXPECT_EQ(actual.tm_wday, 0);
  EXPECT_EQ(actual.tm_yday, 0);
  EXPECT_EQ(actual.tm_isdst, 0);
  EXPECT_EQ(actual.tm_gmtoff, 0);
  EXPECT_EQ(actual.tm_zone, nullptr);
}

TEST(DateValueTest, TmToMessageAndBack) {
  std::tm t = Tm(124, 0, 15, 10, 30, 5);
  // Set to values other than zero so that ExpectTm below shows them dropped on the round trip.
  t.tm_wday = 3;
  t.tm_yday = 14;
  t.tm_isdst = 1;
  t.tm_gmtoff = 3600;
  t.tm_zone = "CET";
  const Message m = DateValue(t).ToMessageValue();
  EXPECT_EQ(m, Json(R"({"date": {"day": 15, "hour": 10, "minute": 30, "month": 1,
                                  "second": 5, "year": 2024}})"));
  // Comparing the text also pins the member order: sorted by name, not in the order ToMessageValue
  // assigns them.
  EXPECT_EQ(m.dump(),
            R"({"date":{"day":15,"hour":10,"minute":30,"month":1,"second":5,"year":2024}})");
  ExpectTm(DateValue(m["date"]).ToTm(), Tm(124, 0, 15, 10, 30, 5));
}

TEST(DateValueTest, FieldsAreNeitherCheckedNorNormalised) {
  struct Case {
    const char* name;
    const char* inner;
    std::tm expected;
  };
  const std::vector<Case> cases = {
      {"year only", R"({"year": 2024})", Tm(124, -1, 0, 0, 0, 0)},
      {"month 13", R"({"year": 1999, "month": 13, "day": 40})", Tm(99, 12, 40, 0, 0, 0)},
      {"no members", "{}", Tm(-1900, -1, 0, 0, 0, 0)},
      {"not an object", "5", Tm(-1900, -1, 0, 0, 0, 0)},
      {"unknown members ignored", R"({"yr": 2024, "second": 59})", Tm(-1900, -1, 0, 0, 0, 59)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTm(DateValue(Json(c.inner)).ToTm(), c.expected);
  }
  // The offsets wrap instead of overflowing.
  DateValue extreme;
  extreme.year = INT32_MIN;
  // The same value as INT32_MIN - 1900 wrapped, written so that the expression itself does not
  // overflow.
  EXPECT_EQ(extreme.ToTm().tm_year, INT32_MAX - 1900 + 1);
}

TEST(DateValueTest, FieldsTakeTheIntegerConversion) {
  struct Case {
    const char* name;
    const char* year;
    int expected;
  };
  const std::vector<Case> cases = {
      {"narrowed", "4294969320", 2024},
      {"float cut toward zero", "2024.9", 2024},
      {"negative float cut toward zero", "-3.7", -3},
      {"boolean", "true", 1},
      {"decimal text", R"("2024")", 2024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Message inner = Json((std::string(R"({"year": )") + c.year + "}").c_str());
    EXPECT_EQ(DateValue(inner).year, c.expected);
  }
  // The year in each row is valid, so the exception must come from the month: a field that is
  // present with an unusable value is not treated as absent.
  for (const char* bad : {"null", "[1]", "{}", R"("soon")"}) {
    SCOPED_TRACE(bad);
    const Message inner = Json((std::string(R"({"year": 1, "month": )") + bad + "}").c_str());
    EXPECT_THROW(DateValue{inner}, conversion_error);
  }
  Message binaryField = Message::object();
  // JSON text cannot express a byte string, so this object is built by hand.
  binaryField["day"] = ByteString(Bytes{1});
  try {
    DateValue{binaryField};
    ADD_FAILURE() << "no exception";
  } catch (const conversion_error& e) {
    EXPECT_STREQ(e.what(), "Not an integer");
  }
}

TEST(BinValueTest, FromBytes) {
  const BinValue value(Bytes{1, 2, 3});
  EXPECT_EQ(value.data, (Bytes{1, 2, 3}));
  EXPECT_EQ(value.byteString, (Bytes{1, 2, 3}));
  const Message m = value.ToMessageValue();
  ASSERT_TRUE(m.is_object());
  EXPECT_EQ(m.size(), 1u);
  ASSERT_TRUE(m["binary"].is_binary());
  EXPECT_FALSE(m["binary"].get_binary().has_subtype());
  EXPECT_EQ(m, BinaryObject(ByteString(Bytes{1, 2, 3})));
}

TEST(BinValueTest, FromObject) {
  struct Case {
    const char* name;
    Message binary;
    Bytes data;
    Bytes byteString;
  };
  const std::vector<Case> cases = {
      {"byte string", ByteString(Bytes{0, 255, 7}), {0, 255, 7}, {0, 255, 7}},
      {"text taken as its bytes", "QUJD", {'Q', 'U', 'J', 'D'}, {}},
      {"accented text undecoded", "\xC3\xA9", {0xC3, 0xA9}, {}},
      {"number", 5, {}, {}},
      {"null", nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Message object = Message::object();
    object["binary"] = c.binary;
    const BinValue value(object);
    EXPECT_EQ(value.data, c.data);
    EXPECT_EQ(value.byteString, c.byteString);
    const auto view = BinaryData(object);
    EXPECT_EQ(Bytes(view.begin(), view.end()), c.data);
    // The text, number and null rows all go back out as an empty byte string, because only
    // `byteString` is written.
    EXPECT_EQ(value.ToMessageValue(), BinaryObject(ByteString(c.byteString)));
  }
  EXPECT_THROW(BinValue{Json(R"({"date": 1})")}, conversion_error);
  // An array is refused for not being an object, before the key is looked up.
  EXPECT_THROW(BinaryData(Json("[]")), conversion_error);
}

}  // namespace
}  // namespace values
