// The tool's command line: options, the command and its operands.
#ifndef EXTRUN_TOOL_COMMAND_LINE_H_
#define EXTRUN_TOOL_COMMAND_LINE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peer/timeouts.h"
#include "tool/callback_policy.h"
#include "tool/host_session.h"

namespace tool {

// The text --help prints.
extern const char kUsage[];

struct ToolOptions {
  // `program` is what --host gave (empty: ResolveHostProgram decides).
  HostOptions host;
  CallbackAnswers answers;
  // How long to go on listening for events after the last request.
  peer::Duration waitEvents{0};
  // check: call the methods and play sequences (--no-call: describe and properties only).
  bool callMethods = true;
  // check --seed: the seed of the sequences (none: a fresh one, printed).
  std::optional<std::uint64_t> seed;
  // --names: classes and describe print names alone, one a line.
  bool namesOnly = false;
  // --json: capture show and capture stats print one JSON object a line.
  bool json = false;
  // --library: the library replay loads instead of the captured one.
  std::string library;
};

struct CommandLine {
  bool help = false;
  bool version = false;
  std::string command;
  std::vector<std::string> operands;
  ToolOptions options;
  // Whether --call or --no-call was given.
  bool callOption = false;
};

// Reads the arguments after the program name. Options ("--name VALUE" or "--name=VALUE") may
// stand anywhere; "--" ends them. Throws UsageError for an unknown option, a bad option value,
// an unknown command or the wrong number of operands. With --help or --version no command is
// needed.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace tool

#endif  // EXTRUN_TOOL_COMMAND_LINE_H_
