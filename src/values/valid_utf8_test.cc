/*
 * Runs the repair over a table of inputs and compares whole strings, so the number and position of
 * the replacement characters both count.
 */
#include "values/valid_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace values {
namespace {

struct RepairCase {
  const char* name;
  std::string text;
  std::string expected;
};

TEST(ValidUtf8Test, ReplacesEveryInvalidSequence) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  // A cut-off sequence is replaced as one unit: E2 82 gives a single U+FFFD, while the stray bytes
  // FF FE give two.
  const RepairCase kCases[] = {
      {"valid text unchanged", "h\xC3\xA9llo \xF0\x9F\x98\x80", "h\xC3\xA9llo \xF0\x9F\x98\x80"},
      {"empty", "", ""},
      {"stray bytes", "bad \xFF\xFE text", "bad " + kReplacement + kReplacement + " text"},
      {"cut-off sequence at the end", "ab\xE2\x82", "ab" + kReplacement},
      {"encoded surrogate", "a\xED\xA0\x80z", "a" + kReplacement + "z"},
      {"overlong form", "\xC0\xAF", kReplacement},
      {"zero byte kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const RepairCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValidUtf8(c.text), c.expected);
  }
}

}  // namespace
}  // namespace values
