// The host's part of the session capture: switching it on and the records of the process.
#ifndef EXTRUN_HOST_SESSION_CAPTURE_H_
#define EXTRUN_HOST_SESSION_CAPTURE_H_

#include <string>
#include <string_view>

namespace host {

// Starts capturing into the file at `path` (the value of EXTRUN_CAPTURE; empty: no capture)
// when the file is acceptable (transport::capture::Start; one refused is named on standard error
// with the reason), and records the start: host id, process id, the host's version and every
// argument, the program first. Before any other thread exists.
void StartSessionCapture(const std::string& path, int argc, const char* const* argv);

// Records why the control loop ended.
void RecordControlLoopEnd(std::string_view reason);

}  // namespace host

#endif  // EXTRUN_HOST_SESSION_CAPTURE_H_
