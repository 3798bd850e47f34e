// Ending the process by a fatal signal's own default action.
#ifndef EXTRUN_HOST_FATAL_SIGNAL_H_
#define EXTRUN_HOST_FATAL_SIGNAL_H_

#include <atomic>
#include <csignal>
#include <cstdint>

namespace host {

// 1 once FatalSignalHandler has run; never cleared. Lock-free, because the handler may run on
// any thread, also on two at once.
extern std::atomic<std::int32_t> fatalSignalSeen;

// On its first run, restores the default disposition of `signalNumber` and raises it again, so
// that the process ends as that signal's default action says once the handler returns. Every
// later run returns at once. Cleans nothing up, and writes nothing but the crash record of the
// session capture, when capturing is on (transport::capture::RecordCrash), after which it cuts
// the capture's file to its records (transport::capture::CutForCrash).
void FatalSignalHandler(int signalNumber);
// FatalSignalHandler with the signal's information: the crash record also says when the fault's
// address lies in the guard that ends the parameter records of the thread's call.
void FatalSignalAction(int signalNumber, siginfo_t* information, void* context);

// Installs FatalSignalAction for SIGTERM, SIGQUIT, SIGILL, SIGABRT, SIGFPE and SIGSEGV, each
// with every signal blocked while it runs and SA_SIGINFO its only flag.
void InstallFatalSignalHandlers();

}  // namespace host

#endif  // EXTRUN_HOST_FATAL_SIGNAL_H_
