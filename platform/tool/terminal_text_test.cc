/*
 * Runs a table of texts through TerminalText and compares the results with the expected escapes,
 * once by default and once with line feeds kept. Valid UTF-8 and backslashes come back unchanged,
 * while control characters and the bytes of malformed sequences come back as visible escapes. Each
 * escaped result is then passed in again to show that a second pass changes nothing.
 */
#include "tool/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tool {
namespace {

using namespace std::string_literals;

TEST(TerminalTextTest, ControlCharactersAndBrokenUtf8AreEscaped) {
  const struct {
    const char* name;
    std::string text;
    std::string escaped;
    // With the line feeds kept, where that differs.
    std::string kept;
  } kCases[] = {
      {"plain text", "lib/x.so: invalid ELF header", "lib/x.so: invalid ELF header", ""},
      {"letters beyond ASCII", "Grüßen 日本 🙂", "Grüßen 日本 🙂", ""},
      {"a backslash stays", "C:\\x1b", "C:\\x1b", ""},
      {"window title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07", ""},
      {"clear screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H", ""},
      {"carriage return", "/lib/evil.so\r/lib/good.so", "/lib/evil.so\\r/lib/good.so", ""},
      {"NUL", "a\0b"s, "a\\0b", ""},
      {"tab", "a\tb", "a\\tb", ""},
      {"line feed", "one\ntwo", "one\\ntwo", "one\ntwo"},
      {"other C0 controls", "\x01\x08\x1f", "\\x01\\x08\\x1f", ""},
      {"DEL", "a\x7f", "a\\x7f", ""},
      {"C1 controls",
       "\xc2\x80 \xc2\x9b"
       "31m \xc2\x9f",
       "\\u0080 \\u009b31m \\u009f", ""},
      {"the first letter after C1", "\xc2\xa0", "\xc2\xa0", ""},
      {"a stray continuation byte", "a\x80z", "a\\x80z", ""},
      {"a cut sequence", "a\xe2\x82", "a\\xe2\\x82", ""},
      {"an overlong form", "\xc0\xaf", "\\xc0\\xaf", ""},
      {"an overlong ESC", "\xc0\x9b", "\\xc0\\x9b", ""},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", ""},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", ""},
      {"a byte that begins nothing", "\xff", "\\xff", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TerminalText(c.text), c.escaped);
    // An empty kept means the same result as escaped; only the line feed row sets its own.
    const std::string kept = c.kept.empty() ? c.escaped : c.kept;
    EXPECT_EQ(TerminalText(c.text, LineFeeds::kKeep), kept);
    // What was escaped is printable and stays as it is.
    EXPECT_EQ(TerminalText(c.escaped), c.escaped);
  }
}

}  // namespace
}  // namespace tool
