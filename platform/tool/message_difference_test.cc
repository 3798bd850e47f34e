/*
 * Checks FirstDifference against a table of message pairs, each with the exact sentence expected,
 * or nullopt for equal messages. The wording is compared in full, so a change to the notation or
 * to the path format shows up here too.
 */
#include "tool/message_difference.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tool {
namespace {

using values::Message;

// The "equal" row lists the same keys in opposite order, so order alone must not count as a
// difference. In the binary row the text's own @ comes out doubled, which keeps it apart from real
// bytes.
TEST(MessageDifferenceTest, NamesTheFirstDifferingMemberInKeyOrder) {
  const struct {
    const char* name;
    Message captured;
    Message came;
    std::optional<std::string> difference;
  } kCases[] = {
      {"equal", {{"type", 3}, {"result", true}}, {{"result", true}, {"type", 3}}, std::nullopt},
      {"a member",
       {{"retVal", 12}, {"type", 3}},
       {{"retVal", 13}, {"type", 3}},
       "\"retVal\": captured 12, came 13"},
      {"the first of two in key order",
       {{"b", 1}, {"a", 1}},
       {{"b", 2}, {"a", 2}},
       "\"a\": captured 1, came 2"},
      {"an element deep inside",
       {{"params", {"x", {{"k", "v"}}}}},
       {{"params", {"x", {{"k", "w"}}}}},
       "\"params[1].k\": captured \"v\", came \"w\""},
      {"a member that did not come",
       {{"type", 3}, {"result", true}},
       {{"type", 3}},
       "\"result\": captured true, came absent"},
      {"a member the capture lacks",
       {{"type", 3}},
       {{"type", 3}, {"extra", 1}},
       "\"extra\": captured absent, came 1"},
      {"a longer array", {{"p", {1}}}, {{"p", {1, 2}}}, "\"p[1]\": captured absent, came 2"},
      {"binary against text",
       {{"v", values::ByteString({0x00, 0xFF})}},
       {{"v", "@hex:00FF"}},
       "\"v\": captured @hex:00FF, came \"@@hex:00FF\""},
      {"not an object at all", Message::array({1}), Message(5),
       "the message: captured [1], came 5"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the trace names the row.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirstDifference(c.captured, c.came), c.difference);
  }
}

}  // namespace
}  // namespace tool
