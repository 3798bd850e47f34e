#include "host/slow_call_setting.h"

#include <cstdint>
#include <cstdlib>

#include "host/setting_warning.h"
#include "site/slow_call_watch.h"

namespace host {
namespace {

constexpr std::uint64_t kMostSlowCallMs = 24ull * 60 * 60 * 1000;

}  // namespace

std::optional<std::chrono::milliseconds> ParseSlowCallMs(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    if (value > kMostSlowCallMs) return std::nullopt;
  }
  return std::chrono::milliseconds(value);
}

void ApplySlowCallSetting() {
  std::chrono::milliseconds threshold(site::kDefaultSlowCallMs);
  const char* text = std::getenv(site::kSlowCallVariable);
  if (text != nullptr && *text != '\0') {
    if (const std::optional<std::chrono::milliseconds> value = ParseSlowCallMs(text)) {
      threshold = *value;
    } else {
      WarnUnusedSetting(site::kSlowCallVariable, text,
                        "not a number of milliseconds from 0 to 86400000");
    }
  }
  site::SetSlowCallThreshold(threshold);
}

}  // namespace host
