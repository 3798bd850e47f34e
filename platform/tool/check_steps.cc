#include "tool/check_steps.h"

#include "peer/protocol.h"
#include "tool/host_record.h"
#include "tool/value_notation.h"

namespace tool {
namespace {

values::Message ReadRequest(const values::Message& property) {
  return values::Message{{"type", peer::kGetPropertyType}, {"propNumber", property}};
}

values::Message Request(const Step& step, const values::Message& member) {
  switch (step.kind) {
    case StepKind::kCall:
      return values::Message{
          {"type", peer::kCallMethodType}, {"metNumber", member}, {"params", step.value}};
    case StepKind::kRead:
      return ReadRequest(member);
    case StepKind::kWrite:
      break;
  }
  return values::Message{
      {"type", peer::kSetPropertyType}, {"propNumber", member}, {"value", step.value}};
}

// `text` as one word for a POSIX shell.
std::string ShellWord(const std::string& text) {
  if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789_-./=:@,+") == std::string::npos) {
    return text;
  }
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

}  // namespace

values::Message StepRequest(const Step& step) { return Request(step, step.number); }

std::string StrayCallBackFinding(const std::string& name) {
  return StrayCallBackText(name) + " (outside a call only events may be sent)";
}

std::string DescribeStep(const Step& step) {
  switch (step.kind) {
    case StepKind::kCall: {
      std::string arguments;
      for (const values::Message& argument : step.value) {
        if (!arguments.empty()) arguments += ", ";
        arguments += FormatValue(argument);
      }
      return "calling " + step.name + "(" + arguments + ")";
    }
    case StepKind::kRead:
      return "reading property " + step.name;
    case StepKind::kWrite:
      break;
  }
  return "writing " + FormatValue(step.value) + " into property " + step.name;
}

std::vector<std::string> ScriptLines(const std::vector<Step>& steps) {
  std::vector<std::string> lines;
  for (const Step& step : steps) {
    lines.push_back(FormatValue(Request(step, step.name)));
    if (step.kind == StepKind::kWrite) lines.push_back(FormatValue(ReadRequest(step.name)));
  }
  return lines;
}

std::string ReplayCommand(const std::string& library, const std::string& className,
                          const std::vector<Step>& steps, const std::vector<std::string>& options) {
  std::string command = "printf '%s\\n'";
  for (const std::string& line : ScriptLines(steps)) command += " " + ShellWord(line);
  command += " | EXTRUN_STRICT=1 extrun-platform ";
  for (const std::string& option : options) command += ShellWord(option) + " ";
  return command + "run " + ShellWord(library) + " " + ShellWord(className) + " -";
}

}  // namespace tool
