#include "host/control_trace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace host {
namespace {

// The base name of the trace files: the marker's own.
constexpr std::string_view kTraceBaseName = "extrun.txt";

}  // namespace

std::string ControlTraceName(pid_t pid) {
  return ControlTraceName(pid, std::getenv(kTraceDirectoryVariable));
}

std::string ControlTraceName(pid_t pid, const char* traceDirectory) {
  const std::string suffix = "." + std::to_string(pid);
  if (traceDirectory != nullptr) {
    std::string directory = traceDirectory;
    if (!TraceDirectoryAcceptable(directory)) return {};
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
  struct stat status = {};
  return !directory.empty() && stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == geteuid() && (status.st_mode & S_IWOTH) == 0;
}

}  // namespace host
