#include "host/control_trace.h"

#include <sys/stat.h>

namespace host {

std::string ControlTraceName(pid_t pid) {
  struct stat status = {};
  if (stat(kTraceMarkerPath, &status) != 0) return {};
  return std::string(kTraceMarkerPath) + "." + std::to_string(pid);
}

}  // namespace host
