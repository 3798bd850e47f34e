// run LIB CLASS SCRIPT: one request a line, each reply printed.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "tool/commands.h"
#include "tool/library_session.h"
#include "tool/member_actions.h"
#include "tool/tool_error.h"

namespace tool {
namespace {

// Strips blanks, tabs and carriage returns at both ends, so a script with CRLF line ends reads
// like one with plain line feeds. A line of nothing else returns early, because substr would throw
// on npos as its start.
std::string Trimmed(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

int RunScriptCommand(CommandContext& context, const Operands& operands) {
  const std::string& script = operands[2];
  std::ifstream file;
  // The script is opened before the library session is built, so an unreadable path fails first.
  if (script != "-") {
    file.open(script);
    if (!file) throw ToolError("cannot read the script " + script + ": " + std::strerror(errno));
  }
  std::istream& lines = script == "-" ? context.input : file;

  LibrarySession library(context.options, context.output, operands[0]);
  CallbackPolicy policy(context.options.answers, &context.output);
  // Standard output stays JSON Lines: the replies, and the events as objects of their own.
  std::unique_ptr<ObjectSession> object =
      library.CreateObject(operands[1], policy, true, EventForm::kJson);
  int failed = 0;
  std::string line;
  // Skipped blank and # lines still count, so the place given with a request matches the line in
  // the script.
  for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
    const std::string text = Trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    const std::string place =
        (script == "-" ? "standard input" : script) + " line " + std::to_string(lineNumber);
    // A failed request is only counted, and the lines after it are still sent.
    if (!SendRequestText(*object, context.output, text, place)) ++failed;
  }
  // Finish comes before the throw below, so it also runs when requests failed.
  library.Finish(*object);
  if (failed > 0) {
    throw ToolError(std::to_string(failed) + " request" + (failed == 1 ? "" : "s") +
                    " failed (answered with an error message or \"result\": false)");
  }
  return 0;
}

}  // namespace tool
