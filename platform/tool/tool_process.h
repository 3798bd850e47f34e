// For the end-to-end tests: runs the built extrun-platform as a user would, with its standard
// streams in files, and hands back what it printed and how it ended.
#ifndef EXTRUN_TOOL_TOOL_PROCESS_H_
#define EXTRUN_TOOL_TOOL_PROCESS_H_

#include <chrono>
#include <string>
#include <vector>

namespace tool::testing {

struct ToolRun {
  // The exit status; -1 when the program did not exit (killed at the deadline, or by a signal).
  int status = -1;
  bool timedOut = false;
  std::string out;
  std::string err;
};

// Runs `program` with `arguments`, `input` as its standard input, and kills it when it has not
// ended within `timeout`.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& input = "",
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace tool::testing

#endif  // EXTRUN_TOOL_TOOL_PROCESS_H_
