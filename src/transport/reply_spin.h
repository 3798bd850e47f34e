// The short wait for the platform's next message after a message was sent: a request answered
// is usually followed by the next within microseconds, and a thread that blocks in read at once
// pays for sleeping and being woken (on a virtual machine, for waking a halted CPU) on every
// call. Looking for the message for a few microseconds first, yielding the CPU in between, takes
// it without either.
#ifndef EXTRUN_TRANSPORT_REPLY_SPIN_H_
#define EXTRUN_TRANSPORT_REPLY_SPIN_H_

#include <sched.h>

#include <algorithm>
#include <chrono>

namespace transport {

// How long a channel's read spins before it blocks; 0 switches the spin off. Chosen once, at
// the host's start, and handed to each channel it makes.
inline constexpr std::chrono::microseconds kDefaultSpin{20};
struct SpinSetting {
  std::chrono::microseconds time = kDefaultSpin;
};

// The setting that `text` asks for in microseconds when it is a decimal number (up to a second;
// more counts as a second); kDefaultSpin for null, the empty text and anything else.
SpinSetting ParseSpinSetting(const char* text);

// What one spin found: whether input came in time, how often the thread yielded the CPU before
// it saw the input (or before the time ran out), and the time lost when a step of the spin took
// far longer than a spin should (0 otherwise).
struct SpinOutcome {
  bool found = false;
  unsigned yields = 0;
  std::chrono::nanoseconds lost{0};
};

// A step of a spin (one yield, or the thread preempted between two questions) that takes longer
// than this handed the CPU to another runnable thread for a slice of its own: a thread that
// shares the CPU and computes. Spinning then costs a whole slice per yield, far more than a
// sleep and a wake-up; a platform that shares the CPU answers within a few tens of microseconds.
inline constexpr std::chrono::microseconds kSlowSpinStep{200};

// For this long at the start of a spin the questions follow each other without a yield between
// them. A platform on another CPU that answers at once sends its next message within it, and a
// yield there costs as long as a question: without the yields the message is seen sooner, and
// the reply that follows sooner reaches a platform that has not yet let its CPU halt. On a shared
// CPU the platform cannot send meanwhile, but the advisor lets such a channel spin only rarely.
inline constexpr std::chrono::microseconds kBusyPoll{4};

// Asks `arrived()` whether input is there until it answers true or `spin` has passed, yielding
// the CPU between the questions after the first kBusyPoll. A spin of 0 asks nothing. A step
// slower than kSlowSpinStep ends the spin at once and is reported as lost time.
template <typename Arrived>
SpinOutcome SpinUntil(std::chrono::microseconds spin, Arrived&& arrived) {
  SpinOutcome outcome;
  if (spin.count() <= 0) return outcome;
  auto last = std::chrono::steady_clock::now();
  const auto deadline = last + spin;
  const auto busyUntil = last + std::min<std::chrono::nanoseconds>(kBusyPoll, spin);
  for (;;) {
    if (arrived()) {
      outcome.found = true;
      return outcome;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last > kSlowSpinStep) {
      outcome.lost = now - last;
      return outcome;
    }
    if (now >= deadline) return outcome;
    if (now >= busyUntil) {
      sched_yield();
      ++outcome.yields;
    }
    last = now;
  }
}

// Whether spinning pays on one channel. A platform that calls at a low rate sends its next
// message long after any spin has run out, and every spin is then lost processor time. A
// platform that shares the thread's CPU sends its next message only while the thread yields to
// it: a message found after a single yield is one the thread would have been woken for as soon,
// had it slept, and the tries only cost (each yield also tells the scheduler to put the thread
// behind the platform, so on a shared CPU even a rare spin slows the calls after it). A spin
// pays when it finds its message after several yields (the platform ran elsewhere meanwhile).
// After kMissesBeforeRest spins in a row that did not pay, the channel rests: a single spin
// probes after kFirstProbeInterval reads, and each probe that does not pay doubles the reads
// until the next, up to kLongestProbeInterval, until a probe pays again. A platform that runs
// anywhere moves between sharing the thread's CPU and not, and when the two part the spin must
// find out soon: 1,024 reads are about 10 ms of calls at the rates where spinning matters. On a
// shared CPU each probe slows the calls after it (its busy start keeps the platform off the CPU,
// its yields put the thread behind the platform), which 64 reads apart cost about 0.3 us a call
// there, and 1,024 apart a sixteenth of that. A message found before the first yield
// (already there, or sent within the spin's busy start) says nothing either way.
//
// A spin that lost time (a yield gave the CPU to a thread that computes) costs a slice per
// probe, so the channel goes quiet for kQuietPerLostTime times the time lost, and for twice as
// long after each further probe that loses time, up to kLongestQuiet: a probe's loss stays a
// small share of the time. The first spin that loses nothing ends the quiet.
class SpinAdvisor {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr unsigned kMissesBeforeRest = 8;
  static constexpr unsigned kFirstProbeInterval = 16;
  static constexpr unsigned kLongestProbeInterval = 1024;
  static constexpr int kQuietPerLostTime = 50;
  static constexpr std::chrono::nanoseconds kLongestQuiet = std::chrono::seconds(1);

  // Whether the channel is quiet for a time: only then does ShouldSpin need the clock, and Spun
  // needs it only after a spin that lost time.
  bool Quiet() const { return quietUntil != Clock::time_point{}; }

  // Asked before each read that could spin.
  bool ShouldSpin(Clock::time_point now) {
    if (now < quietUntil) return false;
    if (misses < kMissesBeforeRest) return true;
    if (++resting < interval) return false;
    resting = 0;
    return true;
  }
  // What the spin that ShouldSpin allowed found, and when it ended.
  void Spun(SpinOutcome outcome, Clock::time_point now) {
    if (outcome.lost.count() > 0) {
      quiet = std::min(std::max(2 * quiet, kQuietPerLostTime * outcome.lost), kLongestQuiet);
      quietUntil = now + quiet;
      return;
    }
    quiet = std::chrono::nanoseconds{0};
    quietUntil = Clock::time_point{};
    if (outcome.found && outcome.yields == 0) return;
    if (outcome.found && outcome.yields > 1) {
      misses = 0;
      resting = 0;
      interval = kFirstProbeInterval;
    } else if (misses < kMissesBeforeRest) {
      ++misses;
    } else if (interval < kLongestProbeInterval) {
      interval *= 2;
    }
  }

 private:
  unsigned misses = 0;
  unsigned resting = 0;
  // Reads from one probe to the next while resting.
  unsigned interval = kFirstProbeInterval;
  // The last quiet span, and when the current one ends.
  std::chrono::nanoseconds quiet{0};
  Clock::time_point quietUntil{};
};

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_REPLY_SPIN_H_
