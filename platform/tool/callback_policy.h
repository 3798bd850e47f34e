// How the tool, as the platform, answers a component's call-backs on the object channel, and
// how it reports them.
#ifndef EXTRUN_TOOL_CALLBACK_POLICY_H_
#define EXTRUN_TOOL_CALLBACK_POLICY_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "tool/output.h"
#include "values/message.h"

namespace tool {

// The answers chosen on the command line.
struct CallbackAnswers {
  // AskConfirmation (77).
  bool confirm = true;
  // ShowAlert (75).
  bool alertResult = true;
  // GetEventQueueDepth (70); SetEventQueueDepth (68) changes it.
  std::int64_t queueDepth = 0;
  // ReadValue (62) answers from here; WriteValue (64) stores here.
  std::map<std::string, values::Message> storedValues;
};

// "ShowStatusText" for 73, and so on; "call-back <type>" for a type that is none.
std::string CallbackName(std::int64_t type);

class CallbackPolicy {
 public:
  // `report` null: answer without printing anything.
  CallbackPolicy(CallbackAnswers answers, Output* report)
      : answers_(std::move(answers)), report_(report) {}

  // The platform's answer to the call-back `message`, or nullopt for the call-backs that take
  // none. Reports the call-back in one line (status texts, error reports, alerts, ...) first.
  std::optional<values::Message> Answer(const values::Message& message);

  const CallbackAnswers& Answers() const { return answers_; }

 private:
  void Report(const std::string& line);

  CallbackAnswers answers_;
  Output* report_;
};

}  // namespace tool

#endif  // EXTRUN_TOOL_CALLBACK_POLICY_H_
