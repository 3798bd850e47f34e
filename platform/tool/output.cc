#include "tool/output.h"

#include "tool/terminal_text.h"

namespace tool {

void Output::Out(std::string_view line) {
  const orb::MutexLock lock(mutex_);
  out_ << TerminalText(line, LineFeeds::kKeep) << '\n';
  out_.flush();
}

void Output::Err(std::string_view line) {
  const orb::MutexLock lock(mutex_);
  err_ << TerminalText(line, LineFeeds::kKeep) << '\n';
  err_.flush();
}

}  // namespace tool
