// Where the tool writes: whole lines to standard output and standard error, one line at a time
// even when the event reader and the main thread print at once.
#ifndef EXTRUN_TOOL_OUTPUT_H_
#define EXTRUN_TOOL_OUTPUT_H_

#include <ostream>
#include <string_view>

#include "orb/io/mutex.h"

namespace tool {

class Output {
 public:
  // The streams must outlive the Output.
  Output(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Writes `line` and a line feed, and flushes, so that events show as they arrive. Control
  // characters other than line feeds are written escaped (TerminalText): parts of every line
  // come from files, components or the host.
  void Out(std::string_view line);
  void Err(std::string_view line);

 private:
  orb::Mutex mutex_;
  std::ostream& out_ GUARDED_BY(mutex_);
  std::ostream& err_ GUARDED_BY(mutex_);
};

}  // namespace tool

#endif  // EXTRUN_TOOL_OUTPUT_H_
