/*
 * Checks which member numbers HostRecordText follows with a label such as "(method 3)" and which
 * it leaves bare. Each case builds a crash record in memory and words it with an empty
 * CapturedObjects, so a label can come only from the number and never from a description.
 */
#include "tool/capture_words.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tool {
namespace {

using capture::FieldKey;
using capture::Record;
using capture::RecordKind;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

capture::Field Number(FieldKey key, std::uint64_t value) {
  std::string bytes;
  // Least significant byte first and always eight bytes: 11 becomes 0B and seven zero bytes. A
  // negative number cast to unsigned arrives as its two's complement bits.
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>(value >> (8 * i));
  return {key, bytes};
}

Record Crash(std::int64_t type, std::int64_t member) {
  Record record{.kind = RecordKind::kCrash};
  record.fields = {Number(FieldKey::kSignal, 11),
                   Number(FieldKey::kObjectId, 1),
                   {FieldKey::kClassName, "Faulty"},
                   Number(FieldKey::kRequestType, static_cast<std::uint64_t>(type)),
                   Number(FieldKey::kMemberNumber, static_cast<std::uint64_t>(member))};
  return record;
}

// A member number that no request can carry is shown as it is, without a member's label.
TEST(CaptureWordsTest, OnlyMemberNumbersInRangeGetAMemberLabel) {
  constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
  const struct {
    const char* name;
    std::int64_t type;
    std::int64_t member;
    std::string place;
  } kCases[] = {
      {"method in range", 2, 3, "during the call of method 3 (method 3)"},
      {"lowest 64-bit number", 2, kLowest, "during the call of method -9223372036854775808"},
      {"just past 32 bits", 2, (std::int64_t{1} << 32) + 1, "during the call of method 4294967297"},
      {"property read past 32 bits", 8, std::int64_t{1} << 40,
       "during the reading of property 1099511627776"},
      {"property set below 32 bits", 6, -(std::int64_t{1} << 31) - 1,
       "during the setting of property -2147483649"},
      {"property in range", 6, 0, "during the setting of property 0 (property 0)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string text = HostRecordText(Crash(c.type, c.member), CapturedObjects());
    // The place must end the line, so a label added after a bare number fails the match.
    EXPECT_THAT(text, EndsWith(c.place));
    EXPECT_THAT(text, HasSubstr("crash: signal 11"));
  }
  // The low 32 bits of the lowest 64-bit number are all zero, so a number narrowed before its
  // range is checked would show up as method 0.
  EXPECT_THAT(HostRecordText(Crash(2, kLowest), CapturedObjects()), Not(HasSubstr("(method 0)")));
}

}  // namespace
}  // namespace tool
