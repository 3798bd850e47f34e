// The message type numbers of the host's protocol, by channel and direction: the one place each
// number is written. The host (transport) and the platform side (peer) both name them from here.
#ifndef EXTRUN_WIRE_MESSAGE_TYPES_H_
#define EXTRUN_WIRE_MESSAGE_TYPES_H_

#include <cstdint>

namespace wire {

// Control channel, platform to host.
inline constexpr std::int32_t kInitType = 0;  // init: version, application type, library path
inline constexpr std::int32_t kCreateObjectType = 4;     // create a hosted object
inline constexpr std::int32_t kNothingType = 10;         // does nothing; the loop goes on
inline constexpr std::int32_t kQuitType = 12;            // ends the control loop
inline constexpr std::int32_t kSetLibraryPathType = 33;  // set the component library path
inline constexpr std::int32_t kCountObjectsType = 35;    // count the live objects
inline constexpr std::int32_t kListClassesType = 37;     // list the classes of the library

// Control channel, host to platform.
inline constexpr std::int32_t kInitReplyType = 1;             // answer to init
inline constexpr std::int32_t kSetLibraryPathReplyType = 34;  // answer to set library path
inline constexpr std::int32_t kCountObjectsReplyType = 36;    // answer to count objects
inline constexpr std::int32_t kListClassesReplyType = 38;     // answer to list classes
inline constexpr std::int32_t kPathMissingReplyType = 80;     // set library path without "path"

// Object channel, platform to host: the requests.
inline constexpr std::int32_t kCallMethodType = 2;     // call a method
inline constexpr std::int32_t kDescribeType = 4;       // describe the object
inline constexpr std::int32_t kSetPropertyType = 6;    // write a property
inline constexpr std::int32_t kGetPropertyType = 8;    // read a property
inline constexpr std::int32_t kFinishType = 10;        // unbind the component
inline constexpr std::int32_t kReturnsValueType = 18;  // whether a method returns a value
inline constexpr std::int32_t kPropertyNameType = 20;  // a property's name
inline constexpr std::int32_t kMethodNameType = 22;    // a method's name
inline constexpr std::int32_t kFindPropertyType = 24;  // a property's number by name
inline constexpr std::int32_t kFindMethodType = 26;    // a method's number by name
inline constexpr std::int32_t kParamDefaultType = 28;  // a parameter's default value

// Object channel, host to platform: the replies (5 also comes unasked once the object is bound),
// and the error message that stands in for a reply.
inline constexpr std::int32_t kCallMethodReplyType = 3;     // answer to call a method
inline constexpr std::int32_t kDescribeReplyType = 5;       // answer to describe
inline constexpr std::int32_t kSetPropertyReplyType = 7;    // answer to write a property
inline constexpr std::int32_t kGetPropertyReplyType = 9;    // answer to read a property
inline constexpr std::int32_t kErrorType = 11;              // a request that could not be served
inline constexpr std::int32_t kFinishReplyType = 12;        // answer to finish
inline constexpr std::int32_t kReturnsValueReplyType = 19;  // answer to returns value
inline constexpr std::int32_t kPropertyNameReplyType = 21;  // answer to property name
inline constexpr std::int32_t kMethodNameReplyType = 23;    // answer to method name
inline constexpr std::int32_t kFindPropertyReplyType = 25;  // answer to find property
inline constexpr std::int32_t kFindMethodReplyType = 27;    // answer to find method
inline constexpr std::int32_t kParamDefaultReplyType = 29;  // answer to parameter default

// Object channel, host to platform: the component's call-backs. The platform answers each that
// is answered with its next message on the channel, conventionally of the call-back's type plus
// one.
inline constexpr std::int32_t kReportErrorType = 60;         // report an error; answered
inline constexpr std::int32_t kReadValueType = 62;           // read a stored value; answered
inline constexpr std::int32_t kWriteValueType = 64;          // store a value
inline constexpr std::int32_t kSetProfileNameType = 66;      // set the profile name; answered
inline constexpr std::int32_t kSetEventQueueDepthType = 68;  // set the event queue depth; answered
inline constexpr std::int32_t kGetEventQueueDepthType = 70;  // ask the event queue depth; answered
inline constexpr std::int32_t kClearEventQueueType = 72;     // clear the event queue
inline constexpr std::int32_t kShowStatusTextType = 73;      // show a status text
inline constexpr std::int32_t kClearStatusTextType = 74;     // clear the status text
inline constexpr std::int32_t kShowAlertType = 75;           // show an alert; answered
inline constexpr std::int32_t kAskConfirmationType = 77;     // ask for a confirmation; answered

// Callback channel, host to platform.
inline constexpr std::int32_t kEventType = 13;  // an event the component posted

// Any channel, platform to host.
inline constexpr std::int32_t kChunkType = 39;  // one piece of a message cut into chunk frames

}  // namespace wire

#endif  // EXTRUN_WIRE_MESSAGE_TYPES_H_
