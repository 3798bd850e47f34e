// The short wait for the platform's next message after a message was sent: a request answered
// is usually followed by the next within microseconds, and a thread that blocks in read at once
// pays for sleeping and being woken (on a virtual machine, for waking a halted CPU) on every
// call. Polling the channel for a few microseconds first, yielding the CPU between polls, takes
// the next message without either.
#ifndef EXTRUN_TRANSPORT_REPLY_SPIN_H_
#define EXTRUN_TRANSPORT_REPLY_SPIN_H_

#include <chrono>

namespace transport {

// How long to poll: "EXTRUN_SPIN_US" in microseconds when set to a decimal number (0 switches
// the polling off), else kDefaultSpin. Read once, on first use.
inline constexpr std::chrono::microseconds kDefaultSpin{20};
std::chrono::microseconds SpinTime();

// Polls `fd` for input until some is there or `spin` has passed, yielding the CPU between
// polls. Answers whether input (or the end of the stream, or an error) is there; false when the
// time ran out.
bool SpinUntilReadable(int fd, std::chrono::microseconds spin);

// Whether polling pays on one channel. A platform that calls at a low rate sends its next
// message long after any spin has run out, and every spin is then lost processor time: after
// kMissesBeforeRest spins in a row that ran out, only every kProbeInterval-th read spins, until
// a spin finds its message again.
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
  void Spun(bool found) {
    if (found) {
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
