/*
 * Checks in child processes that the installed handlers let each signal end the process, that a
 * second run has no effect, and that the handlers are registered with the right flags and mask.
 * The children report through how they end: killed by a signal, or by an exit status chosen in the
 * test.
 */
#include "host/fatal_signal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <initializer_list>

namespace host {
namespace {

// Death tests run in a child; no core file is wanted from it.
void NoCoreFiles() {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

TEST(FatalSignalHandlerDeathTest, EndsTheProcessByTheSignalItself) {
  for (int signalNumber : {SIGTERM, SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV}) {
    SCOPED_TRACE(strsignal(signalNumber));
    // The child reaches _exit(0) only if the signal did not end it, and the expectation then
    // fails.
    EXPECT_EXIT(
        {
          NoCoreFiles();
          InstallFatalSignalHandlers();
          raise(signalNumber);
          _exit(0);
        },
        testing::KilledBySignal(signalNumber), "");
  }
}

// Setting the flag by hand stands for an earlier run, so both raised signals return and the child
// gets as far as status 7.
TEST(FatalSignalHandlerDeathTest, LaterRunsDoNothing) {
  EXPECT_EXIT(
      {
        NoCoreFiles();
        InstallFatalSignalHandlers();
        fatalSignalSeen = 1;
        raise(SIGTERM);
        raise(SIGSEGV);
        _exit(7);
      },
      testing::ExitedWithCode(7), "");
}

// Checked in a child so that the test process keeps its own dispositions.
TEST(FatalSignalHandlerDeathTest, InstallsAnInformedHandlerWithEverySignalBlocked) {
  EXPECT_EXIT(
      {
        InstallFatalSignalHandlers();
        for (int signalNumber : {SIGTERM, SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV}) {
          struct sigaction current = {};
          sigaction(signalNumber, nullptr, &current);
          const int unwanted = SA_RESTART | SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
          if (current.sa_sigaction != FatalSignalAction || (current.sa_flags & SA_SIGINFO) == 0 ||
              (current.sa_flags & unwanted) != 0 || !sigismember(&current.sa_mask, SIGINT) ||
              !sigismember(&current.sa_mask, SIGUSR1) || !sigismember(&current.sa_mask, SIGTERM)) {
            // No signal number is 0, so a failure shows as a status that names the signal
            // concerned.
            _exit(signalNumber);
          }
        }
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace host
