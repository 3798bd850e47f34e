// For the end-to-end tests: runs the built extrun-platform as a user would, with its standard
// streams in files, and hands back what it printed and how it ended.
#ifndef EXTRUN_TOOL_TOOL_PROCESS_H_
#define EXTRUN_TOOL_TOOL_PROCESS_H_

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace tool::testing {

struct ToolRun {
  // The exit status; -1 when the program did not exit (killed at the deadline, or by a signal).
  int status = -1;
  bool timedOut = false;
  std::string out;
  std::string err;
};

// Variables set in the program's copy of this process's environment.
using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs `program` with `arguments`, `input` as its standard input, and kills it when it has not
// ended within `timeout`.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& input = "", const Environment& environment = {},
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace tool::testing

#endif  // EXTRUN_TOOL_TOOL_PROCESS_H_
