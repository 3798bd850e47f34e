// run LIB CLASS SCRIPT: one request a line, each reply printed.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "peer/protocol.h"
#include "tool/commands.h"
#include "tool/library_session.h"
#include "tool/member_lookup.h"
#include "tool/tool_error.h"
#include "tool/value_notation.h"

namespace tool {
namespace {

bool TakesMethodNumber(std::int64_t type) {
  return type == peer::kCallMethodType || type == peer::kReturnsValueType ||
         type == peer::kMethodNameType || type == peer::kParamDefaultType;
}

bool TakesPropertyNumber(std::int64_t type) {
  return type == peer::kSetPropertyType || type == peer::kGetPropertyType ||
         type == peer::kPropertyNameType;
}

std::string Trimmed(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// The request of one script line, with member names turned into numbers.
values::Message ReadRequest(ObjectSession& object, const std::string& text,
                            const std::string& place) {
  values::Message request;
  try {
    request = values::ParseJsonText(text);
    ExpandNotation(request);
  } catch (const values::MessageError& error) {
    throw ToolError(place + ": not a JSON message: " + error.what());
  } catch (const ToolError& error) {
    throw ToolError(place + ": " + error.what());
  }
  if (!request.is_object()) throw ToolError(place + ": not a JSON object");
  const std::int64_t type = MessageType(request);
  if (TakesMethodNumber(type) && request.contains("metNumber") &&
      request["metNumber"].is_string()) {
    request["metNumber"] = ResolveMethod(object, request["metNumber"].get<std::string>());
  }
  if (TakesPropertyNumber(type) && request.contains("propNumber") &&
      request["propNumber"].is_string()) {
    request["propNumber"] = ResolveProperty(object, request["propNumber"].get<std::string>());
  }
  return request;
}

}  // namespace

int RunScriptCommand(CommandContext& context, const Operands& operands) {
  const std::string& script = operands[2];
  std::ifstream file;
  if (script != "-") {
    file.open(script);
    if (!file) throw ToolError("cannot read the script " + script + ": " + std::strerror(errno));
  }
  std::istream& lines = script == "-" ? context.input : file;

  LibrarySession library(context.options, context.output, operands[0]);
  CallbackPolicy policy(context.options.answers, &context.output);
  std::unique_ptr<ObjectSession> object = library.CreateObject(operands[1], policy, true);
  int refused = 0;
  std::string line;
  for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
    const std::string text = Trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    const std::string place =
        (script == "-" ? "standard input" : script) + " line " + std::to_string(lineNumber);
    const values::Message request = ReadRequest(*object, text, place);
    if (MessageType(request) == peer::kChunkType) {
      object->Send(request, "while sending " + place);
      continue;
    }
    const values::Message reply = object->Request(request, "while serving " + place);
    if (MessageType(reply) == peer::kErrorType) ++refused;
    context.output.Out(FormatValue(reply));
  }
  library.Finish(*object);
  if (refused > 0) {
    throw ToolError(std::to_string(refused) + " request" + (refused == 1 ? " was" : "s were") +
                    " answered with an error message");
  }
  return 0;
}

}  // namespace tool
