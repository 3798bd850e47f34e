// The tool's notation for values: JSON, plus words for the two kinds of value JSON has no form
// for.
//
//   @date:2024-01-15T10:30:05   a date with a time of day; @date:2024-01-15 is midnight
//   @hex:DEADBEEF               binary data, two hex digits a byte
//   @base64:3q2+7w==            binary data in base64 (either alphabet, padding optional)
//
// On the command line such a word stands alone, unquoted. Inside a JSON value a text that is
// such a word stands for the value too, and a text that begins with "@@" stands for the text
// without its first "@" (so "@@hex:00" is the text "@hex:00"). Printing uses the same forms
// (binary data always as @hex), so what the tool prints can be given back to it.
#ifndef EXTRUN_TOOL_VALUE_NOTATION_H_
#define EXTRUN_TOOL_VALUE_NOTATION_H_

#include <string>
#include <string_view>

#include "values/message.h"

namespace tool {

// One value from the command line: a notation word or a JSON text. Throws ToolError saying
// what is wrong with `text`.
values::Message ParseValue(std::string_view text);

// Replaces the notation texts inside `value` (not its object keys) by what they stand for.
// Throws ToolError for a malformed word such as "@date:2024-13-01".
void ExpandNotation(values::Message& value);

// `value` as the tool prints it: a date or binary value as its word, anything else as compact
// JSON with the dates, binary values and "@"-texts inside it written as notation texts.
std::string FormatValue(const values::Message& value);

}  // namespace tool

#endif  // EXTRUN_TOOL_VALUE_NOTATION_H_
