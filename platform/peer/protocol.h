// The platform's vocabulary of the host's protocol: the message types of each channel, the
// create-object message, and which application types have a callback channel. Everything on
// the platform side that names a type or builds a create message takes it from here.
#ifndef EXTRUN_PEER_PROTOCOL_H_
#define EXTRUN_PEER_PROTOCOL_H_

#include <cstdint>
#include <string>

#include "values/message.h"
#include "wire/message_types.h"

namespace peer {

// The type numbers, by the names the host gives them.
using namespace wire;  // NOLINT(build/namespaces): the platform speaks the host's vocabulary.

// The line an object's trace holds for each call-back of the object channel that the component
// made while no call into it was under way (the host answers it as failed and sends nothing);
// the call-back's name follows.
inline constexpr char kStrayCallBackTrace[] =
    "A call-back of the object channel came while no call into the component was under way and "
    "was answered as failed: ";

// How the description of an error message begins when the host's strict mode refused what the
// component handed over; what it did and what it should do instead follow.
inline constexpr char kStrictFaultPrefix[] = "Strict mode: ";

// Which messages ask and which answer. The control messages the host answers on the control
// channel: init, set library path, count objects and list classes (create object is answered on
// its object channel, nothing and quit not at all).
constexpr bool IsAnsweredControlRequest(std::int64_t type) {
  return type == kInitType || type == kSetLibraryPathType || type == kCountObjectsType ||
         type == kListClassesType;
}

// The host's answers to them on the control channel.
constexpr bool IsControlReply(std::int64_t type) {
  return type == kInitReplyType || type == kSetLibraryPathReplyType ||
         type == kCountObjectsReplyType || type == kListClassesReplyType ||
         type == kPathMissingReplyType;
}

// The requests of an object channel, each answered by one reply there.
constexpr bool IsObjectRequest(std::int64_t type) {
  switch (type) {
    case kCallMethodType:
    case kDescribeType:
    case kSetPropertyType:
    case kGetPropertyType:
    case kFinishType:
    case kReturnsValueType:
    case kPropertyNameType:
    case kMethodNameType:
    case kFindPropertyType:
    case kFindMethodType:
    case kParamDefaultType:
      return true;
    default:
      return false;
  }
}

// The replies of an object channel: one for each request, or the error message in its stead.
constexpr bool IsObjectReply(std::int64_t type) {
  switch (type) {
    case kCallMethodReplyType:
    case kDescribeReplyType:
    case kSetPropertyReplyType:
    case kGetPropertyReplyType:
    case kErrorType:
    case kFinishReplyType:
    case kReturnsValueReplyType:
    case kPropertyNameReplyType:
    case kMethodNameReplyType:
    case kFindPropertyReplyType:
    case kFindMethodReplyType:
    case kParamDefaultReplyType:
      return true;
    default:
      return false;
  }
}

// The add-in type of native component libraries, the only kind the host loads.
inline constexpr std::int32_t kNativeAddInType = 2;

// Whether the host connects a callback channel for objects of an application of `appType`
// (given in init): all but types 3 and 6 have one.
constexpr bool HasCallbackChannel(std::int32_t appType) { return appType != 3 && appType != 6; }

// The members of a create-object message.
struct CreateRequest {
  std::string className;
  std::string name = "object";
  // Empty: the host takes the locale from $LANG.
  std::string locale = "en_US";
  std::string langCode = "en";
  // The names of the object channel and the callback channel the platform listens on.
  std::string channel;
  std::string callbackChannel;
  std::int32_t addntype = kNativeAddInType;
};

// {"type": 4, "cls_name", "name", "locale", "langCode", "channel", "channelCB", "addntype"}.
values::Message CreateMessage(const CreateRequest& request);

// {"type": 0, "version": version, "AppInfo": {"AppType": appType, "path": libraryPath}}.
values::Message InitMessage(const std::string& libraryPath, std::int32_t appType,
                            const std::string& version);

}  // namespace peer

#endif  // EXTRUN_PEER_PROTOCOL_H_
