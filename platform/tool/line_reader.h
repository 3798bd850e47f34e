// The shell's input: lines with editing and history when standard input is a terminal and the
// tool was built with line editing, plain lines from the stream otherwise (a pipe, a file, a
// test), so that a shell session can be scripted.
#ifndef EXTRUN_TOOL_LINE_READER_H_
#define EXTRUN_TOOL_LINE_READER_H_

#include <istream>
#include <string>

namespace tool {

class LineReader {
 public:
  // `input` must outlive the reader; it is edited only when it is std::cin on a terminal.
  LineReader(std::istream& input, std::string prompt);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line without its line feed; false at the end of the input.
  bool Next(std::string& line);
  // Whether lines come from a person at a terminal (and prompts are shown).
  bool Interactive() const { return interactive_; }

 private:
  std::istream& input_;
  const std::string prompt_;
  const bool interactive_;
};

}  // namespace tool

#endif  // EXTRUN_TOOL_LINE_READER_H_
