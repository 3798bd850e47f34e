// The tool prints texts from files, components and peers through values::TerminalText.
#ifndef EXTRUN_TOOL_TERMINAL_TEXT_H_
#define EXTRUN_TOOL_TERMINAL_TEXT_H_

#include "values/terminal_text.h"

namespace tool {

using values::LineFeeds;
using values::TerminalText;

}  // namespace tool

#endif  // EXTRUN_TOOL_TERMINAL_TEXT_H_
