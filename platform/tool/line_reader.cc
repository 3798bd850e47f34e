#include "tool/line_reader.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "tool/terminal_text.h"

#if EXTRUN_TOOL_LINE_EDITING
#include <editline/readline.h>
#endif

namespace tool {
namespace {

bool OnTerminal(const std::istream& input) {
  return &input == &std::cin && ::isatty(STDIN_FILENO) == 1;
}

}  // namespace

LineReader::LineReader(std::istream& input, std::string prompt)
    : input_(input), prompt_(TerminalText(prompt)), interactive_(OnTerminal(input)) {}

bool LineReader::Next(std::string& line) {
#if EXTRUN_TOOL_LINE_EDITING
  if (interactive_) {
    char* read = ::readline(prompt_.c_str());
    if (read == nullptr) return false;
    // The buffer from readline belongs to the caller, so the text is copied before it is freed. An
    // empty line is returned but kept out of the history.
    line = read;
    std::free(read);
    if (!line.empty()) ::add_history(line.c_str());
    return true;
  }
#endif
  if (interactive_) std::cout << prompt_ << std::flush;
  return static_cast<bool>(std::getline(input_, line));
}

}  // namespace tool
