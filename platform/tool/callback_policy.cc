#include "tool/callback_policy.h"

#include "tool/channel.h"
#include "tool/value_notation.h"

namespace tool {
namespace {

enum CallbackType : std::int64_t {
  kReportError = 60,
  kReadValue = 62,
  kWriteValue = 64,
  kSetProfileName = 66,
  kSetEventQueueDepth = 68,
  kGetEventQueueDepth = 70,
  kClearEventQueue = 72,
  kShowStatusText = 73,
  kClearStatusText = 74,
  kShowAlert = 75,
  kAskConfirmation = 77,
};

// Element `index` of the call-back's "params"; null when there is none.
values::Message Param(const values::Message& message, std::size_t index) {
  if (!message.is_object()) return nullptr;
  const auto params = message.find("params");
  if (params == message.end() || !params->is_array() || index >= params->size()) return nullptr;
  return (*params)[index];
}

// A text parameter as it is; anything else in the tool's notation.
std::string TextParam(const values::Message& message, std::size_t index) {
  const values::Message param = Param(message, index);
  return param.is_string() ? param.get<std::string>() : FormatValue(param);
}

// The answer message: the call-back's type plus one, so that traces read well (the host looks
// only at the members it needs).
values::Message AnswerMessage(std::int64_t type, bool result) {
  return values::Message{{"type", type + 1}, {"result", result}};
}

const char* YesNo(bool answer) { return answer ? "yes" : "no"; }

}  // namespace

bool IsCallback(std::int64_t type) {
  switch (type) {
    case kReportError:
    case kReadValue:
    case kWriteValue:
    case kSetProfileName:
    case kSetEventQueueDepth:
    case kGetEventQueueDepth:
    case kClearEventQueue:
    case kShowStatusText:
    case kClearStatusText:
    case kShowAlert:
    case kAskConfirmation:
      return true;
  }
  return false;
}

std::string CallbackName(std::int64_t type) {
  switch (type) {
    case kReportError:
      return "ReportError";
    case kReadValue:
      return "ReadValue";
    case kWriteValue:
      return "WriteValue";
    case kSetProfileName:
      return "SetProfileName";
    case kSetEventQueueDepth:
      return "SetEventQueueDepth";
    case kGetEventQueueDepth:
      return "GetEventQueueDepth";
    case kClearEventQueue:
      return "ClearEventQueue";
    case kShowStatusText:
      return "ShowStatusText";
    case kClearStatusText:
      return "ClearStatusText";
    case kShowAlert:
      return "ShowAlert";
    case kAskConfirmation:
      return "AskConfirmation";
  }
  return "call-back " + std::to_string(type);
}

std::optional<values::Message> CallbackPolicy::Answer(const values::Message& message) {
  const std::int64_t type = MessageType(message);
  switch (type) {
    case kReportError: {
      Report("error report: " + TextParam(message, 1) + ": " + TextParam(message, 2) + " (code " +
             FormatValue(Param(message, 0)) + ", scode " + FormatValue(Param(message, 3)) + ")");
      return AnswerMessage(type, true);
    }
    case kReadValue: {
      const std::string name = TextParam(message, 0);
      const auto stored = answers_.storedValues.find(name);
      const bool found = stored != answers_.storedValues.end();
      Report("read value " + name + ": " + (found ? FormatValue(stored->second) : "not stored"));
      values::Message answer = AnswerMessage(type, found);
      answer["value"] = found ? stored->second : values::Message::object();
      return answer;
    }
    case kWriteValue: {
      const std::string name = TextParam(message, 0);
      answers_.storedValues[name] = Param(message, 1);
      Report("stored value " + name + " = " + FormatValue(Param(message, 1)));
      return std::nullopt;
    }
    case kSetProfileName:
      Report("profile name: " + TextParam(message, 0));
      return AnswerMessage(type, true);
    case kSetEventQueueDepth: {
      const values::Message depth = Param(message, 0);
      if (depth.is_number_integer()) answers_.queueDepth = depth.get<std::int64_t>();
      Report("event queue depth set to " + FormatValue(depth));
      return AnswerMessage(type, true);
    }
    case kGetEventQueueDepth: {
      Report("event queue depth asked: " + std::to_string(answers_.queueDepth));
      values::Message answer = AnswerMessage(type, true);
      answer["len"] = answers_.queueDepth;
      return answer;
    }
    case kClearEventQueue:
      Report("event queue cleared");
      return std::nullopt;
    case kShowStatusText:
      Report("status: " + TextParam(message, 0));
      return std::nullopt;
    case kClearStatusText:
      Report("status cleared");
      return std::nullopt;
    case kShowAlert:
      Report("alert: " + TextParam(message, 0));
      return AnswerMessage(type, answers_.alertResult);
    case kAskConfirmation:
      Report("confirmation asked: " + TextParam(message, 0) + " -> " + YesNo(answers_.confirm));
      return AnswerMessage(type, answers_.confirm);
  }
  return std::nullopt;
}

void CallbackPolicy::Report(const std::string& line) {
  if (report_ != nullptr) report_->Err(line);
}

}  // namespace tool
