// The short wait for the platform's next message after a message was sent: a request answered
// is usually followed by the next within microseconds, and a thread that blocks in read at once
// pays for sleeping and being woken (on a virtual machine, for waking a halted CPU) on every
// call. Looking for the message for a few microseconds first, yielding the CPU in between, takes
// it without either.
#ifndef EXTRUN_TRANSPORT_REPLY_SPIN_H_
#define EXTRUN_TRANSPORT_REPLY_SPIN_H_

#include <sched.h>

#include <chrono>

namespace transport {

// How long to spin: "EXTRUN_SPIN_US" in microseconds when set to a decimal number (0 switches
// the spin off), else kDefaultSpin. Read once, on first use.
inline constexpr std::chrono::microseconds kDefaultSpin{20};
std::chrono::microseconds SpinTime();

// What one spin found: whether input came in time, and how often the thread yielded the CPU
// before it saw the input (or before the time ran out).
struct SpinOutcome {
  bool found = false;
  unsigned yields = 0;
};

// Asks `arrived()` whether input is there until it answers true or `spin` has passed, yielding
// the CPU between the questions. A spin of 0 asks nothing.
template <typename Arrived>
SpinOutcome SpinUntil(std::chrono::microseconds spin, Arrived&& arrived) {
  SpinOutcome outcome;
  if (spin.count() <= 0) return outcome;
  const auto deadline = std::chrono::steady_clock::now() + spin;
  for (;;) {
    if (arrived()) {
      outcome.found = true;
      return outcome;
    }
    if (std::chrono::steady_clock::now() >= deadline) return outcome;
    sched_yield();
    ++outcome.yields;
  }
}

// Whether spinning pays on one channel. A platform that calls at a low rate sends its next
// message long after any spin has run out, and every spin is then lost processor time. A
// platform that shares the thread's CPU sends its next message only while the thread yields to
// it: a message found after a single yield is one the thread would have been woken for as soon,
// had it slept, and the tries only cost. A spin pays when it finds its message after several
// yields (the platform ran elsewhere meanwhile). After kMissesBeforeRest spins in a row that did
// not pay, only every kProbeInterval-th read spins, until a spin pays again; a message already
// there at the first try says nothing either way.
class SpinAdvisor {
 public:
  static constexpr unsigned kMissesBeforeRest = 8;
  static constexpr unsigned kProbeInterval = 16;

  // Asked before each read that could spin.
  bool ShouldSpin() {
    if (misses < kMissesBeforeRest) return true;
    return ++resting % kProbeInterval == 0;
  }
  // What the spin that ShouldSpin allowed found.
  void Spun(SpinOutcome outcome) {
    if (outcome.found && outcome.yields == 0) return;
    if (outcome.found && outcome.yields > 1) {
      misses = 0;
      resting = 0;
    } else if (misses < kMissesBeforeRest) {
      ++misses;
    }
  }

 private:
  unsigned misses = 0;
  unsigned resting = 0;
};

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_REPLY_SPIN_H_
