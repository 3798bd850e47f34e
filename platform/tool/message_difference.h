// The first place where two messages differ, in words, for the replay of a capture.
#ifndef EXTRUN_TOOL_MESSAGE_DIFFERENCE_H_
#define EXTRUN_TOOL_MESSAGE_DIFFERENCE_H_

#include <optional>
#include <string>

#include "values/message.h"

namespace tool {

// Empty when `expected` and `actual` are equal. Otherwise the path of the first differing
// member in key order ("result", "params[1]", "AddnInfo.methods[0].name"; "the message" for the
// whole) and both values in the tool's notation: `"result": captured 7, came 8`. A member that
// one side lacks is "absent" on that side.
std::optional<std::string> FirstDifference(const values::Message& expected,
                                           const values::Message& actual);

}  // namespace tool

#endif  // EXTRUN_TOOL_MESSAGE_DIFFERENCE_H_
