/*
 * Builds the host's settings from a lookup function, so the same parsing serves the process
 * environment and a plain map in a test. Parsing starts from a default HostSettings and changes it
 * value by value. A slow-call text that cannot be used is recorded in the result instead of
 * printed; WarnUnusedSettings reports it in a separate step.
 */
#include "host/host_settings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/control_trace.h"
#include "host/setting_warning.h"
#include "transport/capture.h"
#include "transport/reply_spin.h"

namespace host {
namespace {

constexpr std::uint64_t kMostSlowCallMs = 24ull * 60 * 60 * 1000;

bool IsSetTo(const char* value, const char* expected) {
  return value != nullptr && std::strcmp(value, expected) == 0;
}

}  // namespace

std::optional<std::chrono::milliseconds> ParseSlowCallMs(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    // Checking after each digit also rules out overflow: the value entering a round is at most
    // 86400000, so the next is at most 864000009, however long the text is.
    if (value > kMostSlowCallMs) return std::nullopt;
  }
  return std::chrono::milliseconds(value);
}

HostSettings ParseHostSettings(const SettingLookup& lookup) {
  HostSettings settings;
  // Only null counts as not set here; an empty text is stored, because the two mean different
  // things for tracing.
  if (const char* directory = lookup(kTraceDirectoryVariable)) settings.traceDirectory = directory;
  if (const char* path = lookup(transport::capture::kCaptureVariable)) settings.capturePath = path;
  if (const char* text = lookup(site::kSlowCallVariable); text != nullptr && *text != '\0') {
    if (const std::optional<std::chrono::milliseconds> value = ParseSlowCallMs(text)) {
      settings.slowCallThreshold = *value;
    } else {
      settings.unused.push_back(
          {site::kSlowCallVariable, text, "not a number of milliseconds from 0 to 86400000"});
    }
  }
  site::ObjectSettings& objects = settings.objects;
  if (IsSetTo(lookup(kPlainCallsVariable), "0")) objects.routes = site::CallRoutes::kGeneralOnly;
  if (IsSetTo(lookup(kStrictVariable), "1")) objects.strict = adapter::StrictMode::kOn;
  objects.spin = transport::ParseSpinSetting(lookup(kSpinVariable));
  return settings;
}

HostSettings ReadHostSettings() {
  return ParseHostSettings([](const char* variable) { return std::getenv(variable); });
}

void WarnUnusedSettings(const HostSettings& settings) {
  for (const UnusedSetting& unused : settings.unused) {
    WarnUnusedSetting(unused.variable, unused.value, unused.reason);
  }
}

}  // namespace host
