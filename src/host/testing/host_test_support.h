// Helpers shared by the end-to-end tests of the host.
#ifndef EXTRUN_HOST_TESTING_HOST_TEST_SUPPORT_H_
#define EXTRUN_HOST_TESTING_HOST_TEST_SUPPORT_H_

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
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

// A private directory for the traces of the hosts of one test (mode 0700, removed with all it
// holds at the end); hosts started with Variable() in their environment trace into it.
class TraceDirectory {
 public:
  TraceDirectory() {
    std::string pattern = "/tmp/extrun_trace_test.XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TraceDirectory() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  TraceDirectory(const TraceDirectory&) = delete;
  TraceDirectory& operator=(const TraceDirectory&) = delete;

  // Empty when the directory could not be made.
  const std::string& Path() const { return path_; }
  std::pair<std::string, std::optional<std::string>> Variable() const {
    return {"EXTRUN_TRACE_DIR", path_};
  }
  // The trace of the control channel of host `pid`, and that of its object `id`.
  std::string ControlTrace(pid_t pid) const { return path_ + "/extrun.txt." + std::to_string(pid); }
  std::string ObjectTrace(pid_t pid, std::uint64_t id) const {
    return ControlTrace(pid) + "." + std::to_string(id);
  }
  // The names of the files in the directory, sorted.
  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// What the descriptors of the running process `pid` lead to. A host that traces holds its trace
// files open: unlike a look under /tmp, where hosts of other suites with the same process id may
// have left files, this tells whether this host traces.
inline std::vector<std::string> OpenFilesOf(pid_t pid) {
  std::vector<std::string> files;
  std::error_code error;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    files.push_back(std::filesystem::read_symlink(entry.path(), error).string());
  }
  return files;
}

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
