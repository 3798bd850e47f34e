// Helpers shared by the end-to-end tests of the host.
#ifndef EXTRUN_HOST_TESTING_HOST_TEST_SUPPORT_H_
#define EXTRUN_HOST_TESTING_HOST_TEST_SUPPORT_H_

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "peer/host_process.h"
#include "peer/unique_id.h"

namespace host::end_to_end {

// Long enough to see a reply that the host would send, short enough for many cases.
inline constexpr peer::Duration kNoReplyWait = std::chrono::milliseconds(300);

// How a host ended, as one comparable text.
inline std::string Describe(const peer::ExitInfo& info) {
  if (info.timedOut) return "still running";
  if (info.exited) return "exited with status " + std::to_string(info.status);
  if (info.signaled) return "killed by signal " + std::to_string(info.signal);
  return "not started";
}

// A channel name that no other test uses, for hosts started without peer::Platform.
inline std::string UniqueChannelName() { return "ctl" + std::to_string(peer::UniqueId()); }

}  // namespace host::end_to_end

#endif  // EXTRUN_HOST_TESTING_HOST_TEST_SUPPORT_H_
