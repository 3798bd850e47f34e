/*
 * Turns an optional directory setting or, when there is none, a marker file into the control
 * channel's trace file name, with the empty string as the one sign for no trace. StartControlTrace
 * deals with a non-empty directory itself, because the descriptor it opens is handed on for the
 * whole process. Every name it returns for a trace is still built by ControlTraceName.
 */
#include "host/control_trace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "host/setting_warning.h"
#include "transport/safe_directory.h"
#include "transport/trace_file.h"

namespace host {
namespace {

// The base name of the trace files: the marker's own.
constexpr std::string_view kTraceBaseName = "extrun.txt";

}  // namespace

std::string StartControlTrace(pid_t pid, const std::optional<std::string>& traceDirectory) {
  if (!traceDirectory || traceDirectory->empty()) {
    // An empty value is passed on as empty text, not as null, so it is refused there instead of
    // falling back to the marker.
    return ControlTraceName(pid, traceDirectory ? traceDirectory->c_str() : nullptr);
  }
  const std::string& path = *traceDirectory;
  std::string reason;
  orb::UniqueFd directory =
      transport::OpenSafeDirectory(path, transport::DirectoryOwner::kThisUser, reason);
  if (!directory.Valid()) {
    WarnUnusedSetting(kTraceDirectoryVariable, path, reason);
    return {};
  }
  transport::SetTraceDirectory(std::move(directory), path);
  return ControlTraceName(pid, path.c_str());
}

std::string ControlTraceName(pid_t pid, const char* traceDirectory) {
  const std::string suffix = "." + std::to_string(pid);
  if (traceDirectory != nullptr) {
    std::string directory = traceDirectory;
    if (!TraceDirectoryAcceptable(directory)) return {};
    // "/t" and "/t/" both give "/t/extrun.txt.42" for process 42.
    if (directory.back() != '/') directory.push_back('/');
    return directory.append(kTraceBaseName).append(suffix);
  }
  struct stat status = {};
  if (stat(kTraceMarkerPath, &status) != 0) return {};
  // Anyone may create a file under /tmp: only a marker of this user or root switches tracing on.
  if (status.st_uid != ::geteuid() && status.st_uid != 0) return {};
  return std::string(kTraceMarkerPath) + suffix;
}

bool TraceDirectoryAcceptable(const std::string& directory) {
  std::string reason;
  return transport::OpenSafeDirectory(directory, transport::DirectoryOwner::kThisUser, reason)
      .Valid();
}

}  // namespace host
