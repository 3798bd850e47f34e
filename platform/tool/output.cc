/*
 * One mutex guards both streams, so a line to either waits until the other's is flushed.
 */
#include "tool/output.h"

namespace tool {

void Output::Out(std::string_view line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  out_ << line << '\n';
  out_.flush();
}

void Output::Err(std::string_view line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  err_ << line << '\n';
  err_.flush();
}

}  // namespace tool
