// Texts from files, components and peers made safe to print on a terminal: no escape sequence
// can retitle the window or hide text, no carriage return can overwrite a line.
#ifndef EXTRUN_VALUES_TERMINAL_TEXT_H_
#define EXTRUN_VALUES_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace values {

enum class LineFeeds {
  // A line feed is written as \n too: for a text that must stay on its line.
  kEscape,
  // Line feeds are kept: for a whole output whose lines the writer made itself.
  kKeep,
};

// `text` with each control character written as an escape: \0, \t, \n, \r, \xNN ("\x1b")
// for the other C0 controls and DEL, \u0080 to \u009f for the C1 controls, and \xNN for each
// byte that is not part of valid UTF-8. Everything else, a backslash too, stays as it is, so a
// text without control characters is printed unchanged and a second pass changes nothing.
std::string TerminalText(std::string_view text, LineFeeds lineFeeds = LineFeeds::kEscape);

}  // namespace values

#endif  // EXTRUN_VALUES_TERMINAL_TEXT_H_
