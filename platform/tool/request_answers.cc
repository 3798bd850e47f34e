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

std::string RequestAnswers::Begins(const Record& record) {
  if (record.kind == RecordKind::kHostStart) {
    // The host's first argument names its control channel.
    const std::vector<std::string> arguments = record.Texts(FieldKey::kArgument);
    return arguments.size() >= 2 ? arguments[1] : std::string();
  }
  if (record.kind == RecordKind::kObjectAttach) {
    return record.Text(FieldKey::kChannel).value_or("");
  }
  return "";
}

RequestAnswers::Role RequestAnswers::RoleOf(const Record& record) {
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
  if (const std::string channel = Begins(record); !channel.empty()) {
    if (record.kind == RecordKind::kHostStart) {
      controlChannel_ = channel;
    } else {
      objectChannels_.insert(channel);
    }
    channels_[channel].emplace_back();
    return;
  }
  switch (RoleOf(record)) {
    case Role::kRequest: {
      Requests& requests = channels_[record.channel].back();
      ++requests.count;
      ++requests.open;
      break;
    }
    case Role::kReply: {
      // The description also comes unasked, once the object is bound.
      Requests& requests = channels_[record.channel].back();
      if (requests.open > 0) --requests.open;
      break;
    }
    case Role::kNone:
      break;
  }
}

bool RequestAnswers::NeverAnswered(const Record& record) {
  if (const std::string channel = Begins(record); !channel.empty()) {
    ++users_[channel];
    return false;
  }
  if (record.IsFrame() && record.Written()) return false;
  if (RoleOf(record) != Role::kRequest) return false;
  const std::size_t user = users_[record.channel];
  std::vector<Requests>& users = channels_[record.channel];
  if (user == 0 || user > users.size()) return false;
  Requests& requests = users[user - 1];
  ++requests.seen;
  return requests.seen > requests.count - requests.open;
}

}  // namespace tool
