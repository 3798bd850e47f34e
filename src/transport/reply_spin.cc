/*
 * Reads the spin time from the environment once and keeps it for the life of the process.
 */
#include "transport/reply_spin.h"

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
  // Text after the number, as in "5x", gives the default.
  if (*end != '\0' || micros < 0) return kDefaultSpin;
  // An overflowing number comes back from strtol as LONG_MAX and so ends at the cap too.
  return std::chrono::microseconds(micros > kLongestSpinMicros ? kLongestSpinMicros : micros);
}

}  // namespace

std::chrono::microseconds SpinTime() {
  // Trivially destructible, so safe on object threads while the process ends.
  static const std::chrono::microseconds spin = SpinFromEnvironment();
  return spin;
}

}  // namespace transport
