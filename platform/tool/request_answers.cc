#include "tool/request_answers.h"

#include <algorithm>
#include <initializer_list>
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

bool OneOf(std::int64_t type, std::initializer_list<std::int32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

bool IsObjectRequest(std::int64_t type) {
  return OneOf(type, {peer::kCallMethodType, peer::kDescribeType, peer::kSetPropertyType,
                      peer::kGetPropertyType, peer::kFinishType, peer::kReturnsValueType,
                      peer::kPropertyNameType, peer::kMethodNameType, peer::kFindPropertyType,
                      peer::kFindMethodType, peer::kParamDefaultType});
}

bool IsObjectReply(std::int64_t type) {
  return OneOf(
      type,
      {peer::kCallMethodReplyType, peer::kDescribeReplyType, peer::kSetPropertyReplyType,
       peer::kGetPropertyReplyType, peer::kErrorType, peer::kFinishReplyType,
       peer::kReturnsValueReplyType, peer::kPropertyNameReplyType, peer::kMethodNameReplyType,
       peer::kFindPropertyReplyType, peer::kFindMethodReplyType, peer::kParamDefaultReplyType});
}

// The control messages that are answered (create object is answered on its object channel).
bool IsControlRequest(std::int64_t type) {
  return OneOf(type, {peer::kInitType, peer::kSetLibraryPathType, peer::kCountObjectsType,
                      peer::kListClassesType});
}

bool IsControlReply(std::int64_t type) {
  return OneOf(type,
               {peer::kInitReplyType, peer::kSetLibraryPathReplyType, peer::kCountObjectsReplyType,
                peer::kListClassesReplyType, peer::kPathMissingReplyType});
}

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
    return (control ? IsControlReply(type) : IsObjectReply(type)) ? Role::kReply : Role::kNone;
  }
  return (control ? IsControlRequest(type) : IsObjectRequest(type)) ? Role::kRequest : Role::kNone;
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
