/*
 * Lets a fatal signal leave a crash record and still end the process by that signal. Both handler
 * forms lead to EndBySignal, where an atomic flag shared by all threads picks the one run that
 * does the work.
 */
#include "host/fatal_signal.h"

#include <csignal>
#include <initializer_list>

#include "transport/capture.h"

namespace host {

static_assert(std::atomic<std::int32_t>::is_always_lock_free,
              "the signal handler may only touch a lock-free atomic");

std::atomic<std::int32_t> fatalSignalSeen{0};

namespace {

void EndBySignal(int signalNumber, const void* faultAddress) {
  // The exchange reads and sets in one step, so of two threads arriving together only one gets 0
  // and goes on.
  if (fatalSignalSeen.exchange(1) != 0) return;
  transport::capture::RecordCrash(signalNumber, faultAddress);
  transport::capture::CutForCrash();
  std::signal(signalNumber, SIG_DFL);
  // With the handlers installed below, the signal is blocked here, so it stays pending and takes
  // its default action once the handler returns.
  std::raise(signalNumber);
}

}  // namespace

void FatalSignalHandler(int signalNumber) { EndBySignal(signalNumber, nullptr); }

void FatalSignalAction(int signalNumber, siginfo_t* information, void*) {
  // Only a fault names an address; for the others si_addr means nothing.
  const bool fault = information != nullptr && information->si_code > 0 &&
                     (signalNumber == SIGSEGV || signalNumber == SIGILL || signalNumber == SIGFPE);
  EndBySignal(signalNumber, fault ? information->si_addr : nullptr);
}

void InstallFatalSignalHandlers() {
  struct sigaction action = {};
  action.sa_sigaction = FatalSignalAction;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  for (int signalNumber : {SIGTERM, SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV}) {
    sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace host
