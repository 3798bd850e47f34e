// Whether the control channel is traced, and under which file name.
#ifndef EXTRUN_HOST_CONTROL_TRACE_H_
#define EXTRUN_HOST_CONTROL_TRACE_H_

#include <sys/types.h>

#include <optional>
#include <string>

namespace host {

// Tracing is on for the life of every process that finds this file at start-up, owned by the
// process's effective user or by root. It is only looked at, never opened.
inline constexpr char kTraceMarkerPath[] = "/tmp/extrun.txt";

// Names a directory that switches tracing on for this process alone, whatever the marker says:
// the trace files get the marker's base names inside it. Set to anything that is no acceptable
// directory (the empty text, say), it switches tracing off for this process, marker or not.
inline constexpr char kTraceDirectoryVariable[] = "EXTRUN_TRACE_DIR";

// The control channel's trace name for process `pid`, decided once at start-up from the value
// of kTraceDirectoryVariable (nullopt: not set): with a value, `directory`/extrun.txt.`pid`
// when TraceDirectoryAcceptable, empty otherwise; without one, kTraceMarkerPath, "." and `pid`
// when the marker exists and is owned by this process's user or root.
// Empty means no trace. A directory named is opened here, once, and becomes the directory of
// every trace of the process (transport::SetTraceDirectory); one refused is named on standard
// error with the reason (an empty value, which switches tracing off, is not). Before other
// threads exist.
std::string StartControlTrace(pid_t pid, const std::optional<std::string>& traceDirectory);

// The name StartControlTrace decides, without opening the directory for the process: null
// stands for a variable that is not set.
std::string ControlTraceName(pid_t pid, const char* traceDirectory);

// A directory this process may write its traces into: it exists, its path goes through no
// symbolic link and no directory that another user can change (transport::OpenSafeDirectory),
// it is owned by this process's effective user, and nobody else can write to it, so nobody
// else can plant or swap the files the host is going to write.
bool TraceDirectoryAcceptable(const std::string& directory);

}  // namespace host

#endif  // EXTRUN_HOST_CONTROL_TRACE_H_
