// The errors of the platform tool. Each one's text is the single line the tool prints.
#ifndef EXTRUN_TOOL_TOOL_ERROR_H_
#define EXTRUN_TOOL_TOOL_ERROR_H_

#include <stdexcept>
#include <string>

#include "tool/terminal_text.h"

namespace tool {

// Something went wrong on the way: the tool says what and exits with status 1.
// Its text has its control characters escaped, line feeds too, so that a NUL from a component
// or an input line does not cut it short and it stays one line.
class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& text) : std::runtime_error(TerminalText(text)) {}
};

// The host process is gone (its text says how it ended) or closed a channel under the tool.
class HostLostError : public ToolError {
 public:
  using ToolError::ToolError;
};

// The command line cannot be used: the tool points to --help and exits with status 2.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& text) : std::runtime_error(TerminalText(text)) {}
};

}  // namespace tool

#endif  // EXTRUN_TOOL_TOOL_ERROR_H_
