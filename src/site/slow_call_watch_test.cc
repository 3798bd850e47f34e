#include "site/slow_call_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace site {
namespace {

TEST(SlowCallWatchTest, WordsNameTheMemberTheObjectAndTheTime) {
  const struct {
    const char* name;
    std::int64_t type;
    std::int64_t member;
    const char* memberName;
    std::uint64_t elapsedMs;
    std::string words;
  } kCases[] = {
      {"method in seconds", 2, 3, "Remove", 10000, "method Remove of object 7 has run for 10 s"},
      {"method below a second", 2, 3, "Remove", 200,
       "method Remove of object 7 has run for 200 ms"},
      {"a second and a half", 2, 3, "Remove", 1500, "method Remove of object 7 has run for 1.5 s"},
      {"milliseconds past a second", 2, 3, "Remove", 1025,
       "method Remove of object 7 has run for 1.025 s"},
      {"method without a name", 2, 42, "", 100, "method 42 of object 7 has run for 100 ms"},
      {"property read", 8, 1, "Counter", 20000, "property Counter of object 7 has run for 20 s"},
      {"property set", 6, 1, "Counter", 40000, "property Counter of object 7 has run for 40 s"},
      {"other request", 10, -1, "", 80000, "request 10 of object 7 has run for 80 s"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SlowCallText(c.type, c.member, c.memberName, 7, c.elapsedMs), c.words);
  }
}

// The watcher reads what the object thread marked, and sees a request that ended.
TEST(SlowCallWatchTest, MarksGiveTheRequestWhileItIsServed) {
  CallMarks marks;
  const std::uint64_t idle = marks.Serial();
  EXPECT_EQ(idle % 2, 0u);
  std::uint64_t serving = 0;
  {
    const MarkedCall marked(marks, 2, 5);
    serving = marks.Serial();
    EXPECT_EQ(serving % 2, 1u);
    std::int64_t type = -1;
    std::int64_t member = -1;
    EXPECT_TRUE(marks.Request(serving, type, member));
    EXPECT_EQ(type, 2);
    EXPECT_EQ(member, 5);
  }
  std::int64_t type = -1;
  std::int64_t member = -1;
  EXPECT_FALSE(marks.Request(serving, type, member));
  EXPECT_EQ(marks.Serial() % 2, 0u);
  EXPECT_NE(marks.Serial(), idle);
}

}  // namespace
}  // namespace site
