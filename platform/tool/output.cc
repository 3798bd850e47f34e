#include "tool/output.h"

#include "tool/terminal_text.h"

namespace tool {

void Output::Out(std::string_view line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  out_ << TerminalText(line, LineFeeds::kKeep) << '\n';
  out_.flush();
}

void Output::Err(std::string_view line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  err_ << TerminalText(line, LineFeeds::kKeep) << '\n';
  err_.flush();
}

}  // namespace tool
