// The host's settings: read from the environment once, at start-up, before any other thread
// exists, and handed from there to whoever uses them; no other part of the host looks them up.
#ifndef EXTRUN_HOST_HOST_SETTINGS_H_
#define EXTRUN_HOST_HOST_SETTINGS_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site/object_settings.h"
#include "site/slow_call_watch.h"

namespace host {

// The variables of the settings that travel to every hosted object.
inline constexpr char kStrictVariable[] = "EXTRUN_STRICT";
inline constexpr char kSpinVariable[] = "EXTRUN_SPIN_US";
inline constexpr char kPlainCallsVariable[] = "EXTRUN_PLAIN_CALLS";

// A value that was set but cannot be used, in WarnUnusedSetting's words.
struct UnusedSetting {
  std::string variable;
  std::string value;
  std::string reason;
};

struct HostSettings {
  // kTraceDirectoryVariable; nullopt when it is not set (StartControlTrace decides the rest).
  std::optional<std::string> traceDirectory;
  // transport::capture::kCaptureVariable; empty when it is not set or empty.
  std::string capturePath;
  // site::kSlowCallVariable: site::kDefaultSlowCallMs when it is not set, empty or unusable; 0
  // switches the watch off.
  std::chrono::milliseconds slowCallThreshold{site::kDefaultSlowCallMs};
  // kPlainCallsVariable "0" keeps every call on the general route, kStrictVariable "1" makes
  // every adapter strict, kSpinVariable is the spin in microseconds (transport::ParseSpinSetting).
  site::ObjectSettings objects;
  // The values above that are not used, for WarnUnusedSettings.
  std::vector<UnusedSetting> unused;
};

// The value of an environment variable; null when it is not set.
using SettingLookup = std::function<const char*(const char* variable)>;

// The settings the values of `lookup` ask for; it is asked once for each variable.
HostSettings ParseHostSettings(const SettingLookup& lookup);

// ParseHostSettings of the process's environment.
HostSettings ReadHostSettings();

// The milliseconds of `text`: decimal digits only, at most a day; nullopt for anything else.
std::optional<std::chrono::milliseconds> ParseSlowCallMs(std::string_view text);

// Names each of `settings.unused` on standard error (WarnUnusedSetting).
void WarnUnusedSettings(const HostSettings& settings);

}  // namespace host

#endif  // EXTRUN_HOST_HOST_SETTINGS_H_
