/*
 * Turns each call-back message of a component into one report line and, where the host waits for
 * one, an answer message. Answer switches on the message's type, reads the parameters by position
 * through helpers that give null for a missing one, and reports before it returns. The policy
 * keeps state between calls: a written value is found by a later read, and a queue depth that was
 * set is what a later question for it gets. A result of nullopt means that nothing may be sent.
 */
#include "tool/callback_policy.h"

#include "peer/protocol.h"
#include "tool/channel.h"
#include "tool/terminal_text.h"
#include "tool/value_notation.h"

namespace tool {
namespace {

// Element `index` of the call-back's "params"; null when there is none.
values::Message Param(const values::Message& message, std::size_t index) {
  // Looks the member up with find because operator[] on a const message may not be used with a key
  // that is missing. A malformed call-back thus gives null parameters, which the callers print
  // like other values.
  if (!message.is_object()) return nullptr;
  const auto params = message.find("params");
  if (params == message.end() || !params->is_array() || index >= params->size()) return nullptr;
  return (*params)[index];
}

// A text parameter with its control characters escaped, on one line of the report; anything
// else in the tool's notation.
std::string TextParam(const values::Message& message, std::size_t index) {
  const values::Message param = Param(message, index);
  return param.is_string() ? TerminalText(param.get<std::string>()) : FormatValue(param);
}

// The answer message: the call-back's type plus one, so that traces read well (the host looks
// only at the members it needs).
values::Message AnswerMessage(std::int64_t type, bool result) {
  return values::Message{{"type", type + 1}, {"result", result}};
}

const char* YesNo(bool answer) { return answer ? "yes" : "no"; }

}  // namespace

std::string CallbackName(std::int64_t type) {
  switch (type) {
    case peer::kReportErrorType:
      return "ReportError";
    case peer::kReadValueType:
      return "ReadValue";
    case peer::kWriteValueType:
      return "WriteValue";
    case peer::kSetProfileNameType:
      return "SetProfileName";
    case peer::kSetEventQueueDepthType:
      return "SetEventQueueDepth";
    case peer::kGetEventQueueDepthType:
      return "GetEventQueueDepth";
    case peer::kClearEventQueueType:
      return "ClearEventQueue";
    case peer::kShowStatusTextType:
      return "ShowStatusText";
    case peer::kClearStatusTextType:
      return "ClearStatusText";
    case peer::kShowAlertType:
      return "ShowAlert";
    case peer::kAskConfirmationType:
      return "AskConfirmation";
  }
  // Reached for a number without a case above, for example "call-back 99" for 99.
  return "call-back " + std::to_string(type);
}

std::optional<values::Message> CallbackPolicy::Answer(const values::Message& message) {
  const std::int64_t type = MessageType(message);
  switch (type) {
    case peer::kReportErrorType: {
      // The parameters are not printed in their order: 1 and 2 are the texts, 0 is the code and 3
      // the scode.
      Report("error report: " + TextParam(message, 1) + ": " + TextParam(message, 2) + " (code " +
             FormatValue(Param(message, 0)) + ", scode " + FormatValue(Param(message, 3)) + ")");
      return AnswerMessage(type, true);
    }
    case peer::kReadValueType: {
      // The key is the escaped text, the same form under which a written value is stored, so the
      // two cases must keep using the same helper. A name that is no string is looked up by its
      // notation.
      const std::string name = TextParam(message, 0);
      const auto stored = answers_.storedValues.find(name);
      const bool found = stored != answers_.storedValues.end();
      Report("read value " + name + ": " + (found ? FormatValue(stored->second) : "not stored"));
      values::Message answer = AnswerMessage(type, found);
      // A value that is not stored gives "result": false and an empty object, so the member is
      // there in both outcomes.
      answer["value"] = found ? stored->second : values::Message::object();
      return answer;
    }
    case peer::kWriteValueType: {
      const std::string name = TextParam(message, 0);
      // A later write under the same name replaces the earlier value; a missing second parameter
      // stores null.
      answers_.storedValues[name] = Param(message, 1);
      Report("stored value " + name + " = " + FormatValue(Param(message, 1)));
      return std::nullopt;
    }
    case peer::kSetProfileNameType:
      Report("profile name: " + TextParam(message, 0));
      return AnswerMessage(type, true);
    case peer::kSetEventQueueDepthType: {
      const values::Message depth = Param(message, 0);
      // Only an integer changes the depth. After 5, a text or 2.5 leaves 5 in place, though the
      // line reports what came and the answer is true.
      if (depth.is_number_integer()) answers_.queueDepth = depth.get<std::int64_t>();
      Report("event queue depth set to " + FormatValue(depth));
      return AnswerMessage(type, true);
    }
    case peer::kGetEventQueueDepthType: {
      Report("event queue depth asked: " + std::to_string(answers_.queueDepth));
      values::Message answer = AnswerMessage(type, true);
      // The depth starts with the one given to the constructor and follows each integer set since.
      answer["len"] = answers_.queueDepth;
      return answer;
    }
    case peer::kClearEventQueueType:
      Report("event queue cleared");
      return std::nullopt;
    case peer::kShowStatusTextType:
      Report("status: " + TextParam(message, 0));
      return std::nullopt;
    case peer::kClearStatusTextType:
      Report("status cleared");
      return std::nullopt;
    case peer::kShowAlertType:
      Report("alert: " + TextParam(message, 0));
      return AnswerMessage(type, answers_.alertResult);
    case peer::kAskConfirmationType:
      Report("confirmation asked: " + TextParam(message, 0) + " -> " + YesNo(answers_.confirm));
      return AnswerMessage(type, answers_.confirm);
  }
  // A type without a case gets neither a report line nor an answer.
  return std::nullopt;
}

void CallbackPolicy::Report(const std::string& line) {
  if (report_ != nullptr) report_->Err(line);
}

}  // namespace tool
