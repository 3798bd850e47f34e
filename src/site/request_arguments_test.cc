/*
 * Checks how request arguments are sorted into value, absent or refused, and that the step
 * demanding a value throws on an absent one. The integer reader runs through a table of cases,
 * each put into a fresh request. The array and name readers get small requests written in place,
 * since fewer kinds of value matter to them. No state is shared between the tests.
 */
#include "site/request_arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "values/lib_exception.h"
#include "values/message.h"

namespace site {
namespace {

using values::Message;

// The outcome of reading one argument: its value, absent, or "Invalid arguments".
enum class Outcome { kValue, kAbsent, kInvalid };

struct IntCase {
  const char* name;
  Message member;  // null stands for a missing member
  // Separates a missing member from an explicit null: both rows carry nullptr in `member`, yet the
  // first is absent and the second throws.
  bool present;
  Outcome outcome;
  // Compared only when `outcome` is kValue; the other rows just fill it with 0.
  std::int32_t value;
};

TEST(GetIntArgumentTest, ReadsInt32OrAbsentOrRefuses) {
  // The limits are widened to 64 bits before stepping past them, so 2147483648 is formed without
  // overflow. The low 32 bits of 1 << 40 are all zero, so a reader that merely truncated would
  // return 0 instead of throwing.
  const IntCase kCases[] = {
      {"missing", nullptr, false, Outcome::kAbsent, 0},
      {"zero", 0, true, Outcome::kValue, 0},
      {"positive", 7, true, Outcome::kValue, 7},
      {"negative", -1, true, Outcome::kValue, -1},
      {"int32 max", INT32_MAX, true, Outcome::kValue, INT32_MAX},
      {"int32 min", INT32_MIN, true, Outcome::kValue, INT32_MIN},
      {"unsigned in range", std::uint64_t{5}, true, Outcome::kValue, 5},
      {"above int32", std::int64_t{INT32_MAX} + 1, true, Outcome::kInvalid, 0},
      {"below int32", std::int64_t{INT32_MIN} - 1, true, Outcome::kInvalid, 0},
      {"unsigned above int32", std::uint64_t{1} << 40, true, Outcome::kInvalid, 0},
      {"empty text", "", true, Outcome::kAbsent, 0},
      {"empty array", Message::array(), true, Outcome::kAbsent, 0},
      {"empty object", Message::object(), true, Outcome::kAbsent, 0},
      {"empty byte string", values::ByteString({}), true, Outcome::kAbsent, 0},
      {"text holding a number", "1", true, Outcome::kInvalid, 0},
      {"whole float", 1.0, true, Outcome::kInvalid, 0},
      {"bool", true, true, Outcome::kInvalid, 0},
      {"null", nullptr, true, Outcome::kInvalid, 0},
      {"array", Message::array({1}), true, Outcome::kInvalid, 0},
      {"object", Message{{"a", 1}}, true, Outcome::kInvalid, 0},
      {"byte string", values::ByteString({1}), true, Outcome::kInvalid, 0},
  };
  for (const IntCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Message request{{"type", 2}};
    if (c.present) request["metNumber"] = c.member;
    switch (c.outcome) {
      case Outcome::kValue:
        // An absent optional compares unequal to a number, so a wrongly absent result fails here
        // without being dereferenced.
        EXPECT_EQ(getIntArgument(request, "metNumber"), c.value);
        break;
      case Outcome::kAbsent:
        EXPECT_EQ(getIntArgument(request, "metNumber"), std::nullopt);
        break;
      case Outcome::kInvalid:
        EXPECT_THROW(getIntArgument(request, "metNumber"), values::invalid_args);
        break;
    }
  }
}

TEST(GetParamsArgumentTest, TakesOnlyAnArray) {
  const Message withArray{{"params", {5, "a"}}};
  // ASSERT ends the test on null, because the next line dereferences the pointer.
  ASSERT_NE(getParamsArgument(withArray), nullptr);
  EXPECT_EQ(*getParamsArgument(withArray), Message::array({5, "a"}));
  // The pointer leads into a temporary request, so the size must be taken within this same
  // expression.
  EXPECT_EQ(getParamsArgument(Message{{"params", Message::array()}})->size(), 0u);
  EXPECT_EQ(getParamsArgument(Message{{"type", 2}}), nullptr);
  // Unlike for the integer reader, an empty text or object is refused here.
  for (const Message& value : {Message(""), Message(5), Message::object(), Message(nullptr)}) {
    SCOPED_TRACE(value.dump());
    EXPECT_THROW(getParamsArgument(Message{{"params", value}}), values::invalid_args);
  }
}

TEST(GetNameArgumentTest, ConvertsTextAndRefusesOtherKinds) {
  EXPECT_EQ(getNameArgument(Message{{"method", "Äpfel"}}, "method"), u"Äpfel");
  EXPECT_EQ(getNameArgument(Message{{"type", 26}}, "method"), std::nullopt);
  EXPECT_EQ(getNameArgument(Message{{"method", ""}}, "method"), std::nullopt);
  EXPECT_EQ(getNameArgument(Message{{"method", Message::array()}}, "method"), std::nullopt);
  EXPECT_THROW(getNameArgument(Message{{"method", 3}}, "method"), values::invalid_args);
  EXPECT_THROW(getNameArgument(Message{{"method", nullptr}}, "method"), values::invalid_args);
  // 0xC3 opens a two-byte UTF-8 sequence, and the text ends before its second byte.
  EXPECT_THROW(getNameArgument(Message{{"method", "\xC3"}}, "method"), values::lib_exception);
}

TEST(NeededTest, RefusesAnAbsentArgument) {
  EXPECT_EQ(Needed(std::optional<std::int32_t>(3)), 3);
  EXPECT_THROW(Needed(std::optional<std::int32_t>()), values::invalid_args);
}

}  // namespace
}  // namespace site
