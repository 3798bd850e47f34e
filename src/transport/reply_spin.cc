#include "transport/reply_spin.h"

#include <poll.h>
#include <sched.h>

#include <cstdlib>
#include <cstring>

namespace transport {
namespace {

constexpr long kLongestSpinMicros = 1000 * 1000;

std::chrono::microseconds SpinFromEnvironment() {
  const char* text = std::getenv("EXTRUN_SPIN_US");
  if (text == nullptr || *text == '\0') return kDefaultSpin;
  char* end = nullptr;
  const long micros = std::strtol(text, &end, 10);
  if (*end != '\0' || micros < 0) return kDefaultSpin;
  return std::chrono::microseconds(micros > kLongestSpinMicros ? kLongestSpinMicros : micros);
}

}  // namespace

std::chrono::microseconds SpinTime() {
  // Trivially destructible, so safe on object threads while the process ends.
  static const std::chrono::microseconds spin = SpinFromEnvironment();
  return spin;
}

SpinOutcome SpinUntilReadable(int fd, std::chrono::microseconds spin) {
  SpinOutcome outcome;
  if (spin.count() <= 0 || fd < 0) return outcome;
  const auto deadline = std::chrono::steady_clock::now() + spin;
  pollfd entry{};
  entry.fd = fd;
  entry.events = POLLIN;
  for (;;) {
    entry.revents = 0;
    if (::poll(&entry, 1, 0) != 0) {
      outcome.found = true;
      return outcome;
    }
    if (std::chrono::steady_clock::now() >= deadline) return outcome;
    sched_yield();
    ++outcome.yields;
  }
}

}  // namespace transport
