#include "host/control_trace.h"

#include <sys/stat.h>
#include <unistd.h>

namespace host {

std::string ControlTraceName(pid_t pid) {
  struct stat status = {};
  if (stat(kTraceMarkerPath, &status) != 0) return {};
  // Anyone may create a file under /tmp: only a marker of this user or root switches tracing on.
  if (status.st_uid != ::geteuid() && status.st_uid != 0) return {};
  return std::string(kTraceMarkerPath) + "." + std::to_string(pid);
}

}  // namespace host
