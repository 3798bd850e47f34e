/*
 * Turns one argument list into one command run and an exit status. RunTool parses first, answers
 * help and version without starting a command, then looks the command's name up in a constant
 * table and runs the entry with a context built from the parsed options, the output and the input.
 * A usage error, or a std::exception thrown by a command, ends here as a message and a status.
 */
#include "tool/tool.h"

#include <exception>
#include <string_view>

#include "extrun_version.h"
#include "tool/command_line.h"
#include "tool/commands.h"
#include "tool/output.h"
#include "tool/tool_error.h"

namespace tool {
namespace {

constexpr std::string_view kProgramName = "extrun-platform";

using CommandFunction = int (*)(CommandContext&, const Operands&);

// "capture show FILE" and "capture stats FILE".
int DispatchCapture(CommandContext& context, const Operands& operands) {
  // Reads the first operand without a test, so the list must not be empty by now.
  if (operands.front() == "stats") return RunCaptureStatsCommand(context, operands);
  return RunCaptureCommand(context, operands);
}

struct CommandEntry {
  std::string_view name;
  CommandFunction run;
};

constexpr CommandEntry kCommandTable[] = {
    {"classes", &RunClassesCommand}, {"describe", &RunDescribeCommand},
    {"call", &RunCallCommand},       {"get", &RunGetCommand},
    {"set", &RunSetCommand},         {"run", &RunScriptCommand},
    {"shell", &RunShellCommand},     {"check", &RunCheckCommand},
    {"capture", &DispatchCapture},   {"replay", &RunReplayCommand},
};

}  // namespace

int RunTool(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
            std::ostream& err) {
  Output output(out, err);
  CommandLine line;
  try {
    line = ParseCommandLine(arguments);
  } catch (const UsageError& error) {
    output.Err(std::string(kProgramName) + ": " + error.what());
    output.Err("Try 'extrun-platform --help' for more information.");
    return kExitUsage;
  }
  if (line.help) {
    out << kUsage;
    return 0;
  }
  if (line.version) {
    out << kProgramName << " " << EXTRUN_VERSION << "\n";
    return 0;
  }
  CommandContext context{line.options, output, in};
  try {
    for (const CommandEntry& entry : kCommandTable) {
      if (entry.name == line.command) return entry.run(context, line.operands);
    }
  } catch (const std::exception& error) {
    output.Err(std::string(kProgramName) + ": " + error.what());
    return kExitFailure;
  }
  // Reached only when no table entry bears the parsed name.
  return kExitUsage;
}

}  // namespace tool
