#include "host/fatal_signal.h"

#include <csignal>
#include <initializer_list>

#include "transport/capture.h"

namespace host {

static_assert(std::atomic<std::int32_t>::is_always_lock_free,
              "the signal handler may only touch a lock-free atomic");

std::atomic<std::int32_t> fatalSignalSeen{0};

void FatalSignalHandler(int signalNumber) {
  if (fatalSignalSeen.exchange(1) != 0) return;
  transport::capture::RecordCrash(signalNumber);
  transport::capture::CutForCrash();
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

void InstallFatalSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = FatalSignalHandler;
  sigfillset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signalNumber : {SIGTERM, SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV}) {
    sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace host
