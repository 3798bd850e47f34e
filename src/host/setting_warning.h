// Telling the operator that a setting of the environment is not used.
#ifndef EXTRUN_HOST_SETTING_WARNING_H_
#define EXTRUN_HOST_SETTING_WARNING_H_

#include <string_view>

namespace host {

// Writes "warning: `variable`=`value` is not used: `reason`" as one line on standard error, in
// one write, its control characters escaped (values::TerminalText); the process goes on without
// the setting. Standard error is the platform's, which shows the line among its own warnings.
void WarnUnusedSetting(std::string_view variable, std::string_view value, std::string_view reason);

}  // namespace host

#endif  // EXTRUN_HOST_SETTING_WARNING_H_
