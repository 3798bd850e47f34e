// Whether the control channel is traced, and under which file name.
#ifndef EXTRUN_HOST_CONTROL_TRACE_H_
#define EXTRUN_HOST_CONTROL_TRACE_H_

#include <sys/types.h>

#include <string>

namespace host {

// Tracing is on for the life of the process when this file exists at start-up and is owned by
// the process's effective user or by root. It is only looked at, never opened.
inline constexpr char kTraceMarkerPath[] = "/tmp/extrun.txt";

// kTraceMarkerPath, "." and `pid` in decimal when the marker switches tracing on; empty
// otherwise.
std::string ControlTraceName(pid_t pid);

}  // namespace host

#endif  // EXTRUN_HOST_CONTROL_TRACE_H_
