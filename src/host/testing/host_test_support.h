// Helpers shared by the end-to-end tests of the host.
#ifndef EXTRUN_HOST_TESTING_HOST_TEST_SUPPORT_H_
#define EXTRUN_HOST_TESTING_HOST_TEST_SUPPORT_H_

#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

// Removes the trace files of the ended host `pid`, its control trace and those of its objects,
// which it writes when a test of the trace marker runs at the same time.
inline void RemoveTraceFilesOf(pid_t pid) {
  const std::string control = "/tmp/extrun.txt." + std::to_string(pid);
  std::vector<std::filesystem::path> traces;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", error)) {
    const std::string path = entry.path().string();
    if (path == control || path.rfind(control + ".", 0) == 0) traces.push_back(entry.path());
  }
  for (const std::filesystem::path& path : traces) std::filesystem::remove(path, error);
}

}  // namespace host::end_to_end

#endif  // EXTRUN_HOST_TESTING_HOST_TEST_SUPPORT_H_
