// The threshold of slow calls, taken from the environment at start-up.
#ifndef EXTRUN_HOST_SLOW_CALL_SETTING_H_
#define EXTRUN_HOST_SLOW_CALL_SETTING_H_

#include <chrono>
#include <optional>
#include <string_view>

namespace host {

// The milliseconds of `text`: decimal digits only, at most a day; nullopt for anything else.
std::optional<std::chrono::milliseconds> ParseSlowCallMs(std::string_view text);

// Sets the process's slow-call threshold from EXTRUN_SLOW_CALL_MS (site::kDefaultSlowCallMs when
// it is unset or empty; 0 switches the watch off). A value that is not a number of milliseconds
// is named on standard error and the default holds. Before any object exists.
void ApplySlowCallSetting();

}  // namespace host

#endif  // EXTRUN_HOST_SLOW_CALL_SETTING_H_
