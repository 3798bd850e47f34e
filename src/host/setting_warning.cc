#include "host/setting_warning.h"

#include <unistd.h>

#include <string>

#include "values/terminal_text.h"

namespace host {

void WarnUnusedSetting(std::string_view variable, std::string_view value, std::string_view reason) {
  std::string words;
  words.append(variable).append("=").append(value).append(" is not used: ").append(reason);
  // The value, and the reason that names its path, come from the environment: their control
  // characters are escaped, so that the line stays one line of plain text on a terminal.
  const std::string line = "warning: " + values::TerminalText(words) + "\n";
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nobody to tell.
  }
}

}  // namespace host
