// Message types of an object's two channels.
#ifndef EXTRUN_SITE_OBJECT_MESSAGE_TYPES_H_
#define EXTRUN_SITE_OBJECT_MESSAGE_TYPES_H_

#include <cstdint>

namespace site {

// Requests, platform to host on the object channel.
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
// A chunk frame that reached the handler on its own; it is ignored.
inline constexpr std::int32_t kChunkType = 39;

// Replies, host to platform on the object channel.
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

// Host to platform on the callback channel.
inline constexpr std::int32_t kEventType = 13;

}  // namespace site

#endif  // EXTRUN_SITE_OBJECT_MESSAGE_TYPES_H_
