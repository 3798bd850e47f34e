// The tool's commands. Each takes the operands after the command word, prints its results, and
// returns the exit status; errors leave as ToolError.
#ifndef EXTRUN_TOOL_COMMANDS_H_
#define EXTRUN_TOOL_COMMANDS_H_

#include <istream>
#include <string>
#include <vector>

#include "tool/command_line.h"
#include "tool/output.h"

namespace tool {

// What the commands share.
struct CommandContext {
  const ToolOptions& options;
  Output& output;
  // Where "run LIB CLASS -" reads its script and the shell its commands.
  std::istream& input;
};

using Operands = std::vector<std::string>;

int RunClassesCommand(CommandContext& context, const Operands& operands);
int RunDescribeCommand(CommandContext& context, const Operands& operands);
int RunCallCommand(CommandContext& context, const Operands& operands);
int RunGetCommand(CommandContext& context, const Operands& operands);
int RunSetCommand(CommandContext& context, const Operands& operands);
int RunScriptCommand(CommandContext& context, const Operands& operands);
int RunShellCommand(CommandContext& context, const Operands& operands);
int RunCheckCommand(CommandContext& context, const Operands& operands);
// "capture show FILE".
int RunCaptureCommand(CommandContext& context, const Operands& operands);
// "capture stats FILE".
int RunCaptureStatsCommand(CommandContext& context, const Operands& operands);
int RunReplayCommand(CommandContext& context, const Operands& operands);

}  // namespace tool

#endif  // EXTRUN_TOOL_COMMANDS_H_
