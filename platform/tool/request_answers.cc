#include "tool/request_answers.h"

#include <optional>
#include <vector>

#include "peer/protocol.h"
#include "tool/capture_words.h"
#include "tool/channel.h"

namespace tool {
namespace {

using capture::FieldKey;
using capture::Record;
using capture::RecordKind;

}  // namespace

RequestAnswers::Role RequestAnswers::RoleOf(const Record& record) {
  if (record.kind == RecordKind::kHostStart) {
    // The host's first argument names its control channel.
    if (const std::vector<std::string> arguments = record.Texts(FieldKey::kArgument);
        arguments.size() >= 2) {
      controlChannel_ = arguments[1];
    }
  } else if (record.kind == RecordKind::kObjectAttach) {
    if (std::optional<std::string> channel = record.Text(FieldKey::kChannel)) {
      objectChannels_.insert(*channel);
    }
  }
  // A frame that did not travel whole is neither asked nor answered.
  if (!record.IsFrame() || record.Incomplete()) return Role::kNone;
  const bool control = !controlChannel_.empty() && record.channel == controlChannel_;
  if (!control && objectChannels_.count(record.channel) == 0) return Role::kNone;
  const std::optional<values::Message> message = FrameMessage(record);
  if (!message) return Role::kNone;
  const std::int64_t type = MessageType(*message);
  if (record.Written()) {
    const bool reply = control ? peer::IsControlReply(type) : peer::IsObjectReply(type);
    return reply ? Role::kReply : Role::kNone;
  }
  const bool request = control ? peer::IsAnsweredControlRequest(type) : peer::IsObjectRequest(type);
  return request ? Role::kRequest : Role::kNone;
}

void RequestAnswers::Note(const Record& record) {
  switch (RoleOf(record)) {
    case Role::kRequest: {
      Requests& requests = channels_[record.channel];
      ++requests.count;
      ++requests.open;
      break;
    }
    case Role::kReply: {
      // The description also comes unasked, once the object is bound.
      Requests& requests = channels_[record.channel];
      if (requests.open > 0) --requests.open;
      break;
    }
    case Role::kNone:
      break;
  }
}

bool RequestAnswers::NeverAnswered(const Record& record) {
  if (record.IsFrame() && record.Written()) return false;
  if (RoleOf(record) != Role::kRequest) return false;
  Requests& requests = channels_[record.channel];
  ++requests.seen;
  return requests.seen > requests.count - requests.open;
}

}  // namespace tool
