/*
 * Turns text into a spin time, with the default for unusable input.
 */
#include "transport/reply_spin.h"

#include <cstdlib>
#include <cstring>

namespace transport {
namespace {

constexpr long kLongestSpinMicros = 1000 * 1000;

}  // namespace

SpinSetting ParseSpinSetting(const char* text) {
  if (text == nullptr || *text == '\0') return {};
  char* end = nullptr;
  const long micros = std::strtol(text, &end, 10);
  if (*end != '\0' || micros < 0) return {};
  // On overflow strtol returns LONG_MAX, which the cap brings down to one second.
  return {std::chrono::microseconds(micros > kLongestSpinMicros ? kLongestSpinMicros : micros)};
}

}  // namespace transport
