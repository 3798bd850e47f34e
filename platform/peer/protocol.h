// The platform's vocabulary of the host's protocol: the message types of each channel, the
// create-object message, and which application types have a callback channel. Everything on
// the platform side that names a type or builds a create message takes it from here.
#ifndef EXTRUN_PEER_PROTOCOL_H_
#define EXTRUN_PEER_PROTOCOL_H_

#include <cstdint>
#include <string>

#include "values/message.h"

namespace peer {

// Control channel, platform to host.
inline constexpr std::int32_t kInitType = 0;
inline constexpr std::int32_t kCreateObjectType = 4;
inline constexpr std::int32_t kNothingType = 10;
inline constexpr std::int32_t kQuitType = 12;
inline constexpr std::int32_t kSetLibraryPathType = 33;
inline constexpr std::int32_t kCountObjectsType = 35;
inline constexpr std::int32_t kListClassesType = 37;

// Control channel, host to platform.
inline constexpr std::int32_t kInitReplyType = 1;
inline constexpr std::int32_t kSetLibraryPathReplyType = 34;
inline constexpr std::int32_t kCountObjectsReplyType = 36;
inline constexpr std::int32_t kListClassesReplyType = 38;
// The answer to a set-library-path message without "path".
inline constexpr std::int32_t kPathMissingReplyType = 80;

// Any channel, platform to host: one piece of a message cut into chunk frames.
inline constexpr std::int32_t kChunkType = 39;

// Object channel, platform to host: the requests.
inline constexpr std::int32_t kCallMethodType = 2;
inline constexpr std::int32_t kDescribeType = 4;
inline constexpr std::int32_t kSetPropertyType = 6;
inline constexpr std::int32_t kGetPropertyType = 8;
inline constexpr std::int32_t kFinishType = 10;
inline constexpr std::int32_t kReturnsValueType = 18;
inline constexpr std::int32_t kPropertyNameType = 20;
inline constexpr std::int32_t kMethodNameType = 22;
inline constexpr std::int32_t kFindPropertyType = 24;
inline constexpr std::int32_t kFindMethodType = 26;
inline constexpr std::int32_t kParamDefaultType = 28;

// Object channel, host to platform: the replies (5 also comes unasked once the object is
// bound), and the error message that stands in for a reply.
inline constexpr std::int32_t kCallMethodReplyType = 3;
inline constexpr std::int32_t kDescribeReplyType = 5;
inline constexpr std::int32_t kSetPropertyReplyType = 7;
inline constexpr std::int32_t kGetPropertyReplyType = 9;
inline constexpr std::int32_t kErrorType = 11;
inline constexpr std::int32_t kFinishReplyType = 12;
inline constexpr std::int32_t kReturnsValueReplyType = 19;
inline constexpr std::int32_t kPropertyNameReplyType = 21;
inline constexpr std::int32_t kMethodNameReplyType = 23;
inline constexpr std::int32_t kFindPropertyReplyType = 25;
inline constexpr std::int32_t kFindMethodReplyType = 27;
inline constexpr std::int32_t kParamDefaultReplyType = 29;

// Object channel, host to platform: the component's call-backs. The platform answers each with
// its next message on the channel, conventionally of the call-back's type plus one.
inline constexpr std::int32_t kReportErrorType = 60;
inline constexpr std::int32_t kReadValueType = 62;
inline constexpr std::int32_t kWriteValueType = 64;
inline constexpr std::int32_t kSetProfileNameType = 66;
inline constexpr std::int32_t kSetEventQueueDepthType = 68;
inline constexpr std::int32_t kGetEventQueueDepthType = 70;
inline constexpr std::int32_t kClearEventQueueType = 72;
inline constexpr std::int32_t kShowStatusTextType = 73;
inline constexpr std::int32_t kClearStatusTextType = 74;
inline constexpr std::int32_t kShowAlertType = 75;
inline constexpr std::int32_t kAskConfirmationType = 77;

// Callback channel, host to platform.
inline constexpr std::int32_t kEventType = 13;

// The line an object's trace holds for each call-back of the object channel that the component
// made while no call into it was under way (the host answers it as failed and sends nothing);
// the call-back's name follows.
inline constexpr char kStrayCallBackTrace[] =
    "A call-back of the object channel came while no call into the component was under way and "
    "was answered as failed: ";

// How the description of an error message begins when the host's strict mode refused what the
// component handed over; what it did and what it should do instead follow.
inline constexpr char kStrictFaultPrefix[] = "Strict mode: ";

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
