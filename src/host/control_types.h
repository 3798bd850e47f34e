// Message types of the control channel.
#ifndef EXTRUN_HOST_CONTROL_TYPES_H_
#define EXTRUN_HOST_CONTROL_TYPES_H_

#include <cstdint>

namespace host {

// Platform to host.
inline constexpr std::int32_t kInitType = 0;
inline constexpr std::int32_t kCreateObjectType = 4;
inline constexpr std::int32_t kNothingType = 10;
inline constexpr std::int32_t kQuitType = 12;
inline constexpr std::int32_t kSetLibraryPathType = 33;
inline constexpr std::int32_t kCountObjectsType = 35;
inline constexpr std::int32_t kListClassesType = 37;

// Host to platform.
inline constexpr std::int32_t kInitReplyType = 1;
inline constexpr std::int32_t kSetLibraryPathReplyType = 34;
inline constexpr std::int32_t kCountObjectsReplyType = 36;
inline constexpr std::int32_t kListClassesReplyType = 38;
// The answer to a set-library-path message without "path", and to nothing else.
inline constexpr std::int32_t kPathMissingReplyType = 80;

}  // namespace host

#endif  // EXTRUN_HOST_CONTROL_TYPES_H_
