// The whole tool behind main: parses the command line, runs the command, turns every error
// into one line on standard error and an exit status.
#ifndef EXTRUN_TOOL_TOOL_H_
#define EXTRUN_TOOL_TOOL_H_

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace tool {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// `arguments` are those after the program name. Returns the exit status.
int RunTool(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
            std::ostream& err);

}  // namespace tool

#endif  // EXTRUN_TOOL_TOOL_H_
