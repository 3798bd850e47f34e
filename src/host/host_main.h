// The process entry of extrun: start-up, the control loop and the end of the process.
#ifndef EXTRUN_HOST_HOST_MAIN_H_
#define EXTRUN_HOST_HOST_MAIN_H_

#include <chrono>

#include "transport/msg_read_writer.h"

namespace host {

// Runs the host with the process's arguments and returns its exit status: 1 for missing or
// unreadable arguments and for a control channel that does not connect, 0 once the control
// loop has returned. "--version" or "--help" alone prints the answer and returns 0. Everything
// it holds is released before it returns; hosted objects on their own threads are left
// running. The control channel gives up connecting after `controlGiveUp`; the process keeps
// the transport's default, a test may take less.
int RunHost(int argc, const char* const* argv,
            std::chrono::milliseconds controlGiveUp = transport::kConnectGiveUp);

// Ends the process with `status` at once, without running destructors of static objects or
// exit handlers: hosted objects may still be running on detached threads and must not see
// process-wide values destroyed under them. It is _exit, which the sanitizers intercept, so
// that a data race they reported still turns the status into a failure.
[[noreturn]] void EndProcess(int status);

}  // namespace host

#endif  // EXTRUN_HOST_HOST_MAIN_H_
