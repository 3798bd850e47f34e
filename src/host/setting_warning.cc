#include "host/setting_warning.h"

#include <unistd.h>

#include <string>

namespace host {

void WarnUnusedSetting(std::string_view variable, std::string_view value, std::string_view reason) {
  std::string line = "warning: ";
  line.append(variable).append("=").append(value).append(" is not used: ").append(reason);
  line.push_back('\n');
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nobody to tell.
  }
}

}  // namespace host
