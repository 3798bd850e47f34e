// What call, get, set and a raw request do to an object that exists: shared by the commands
// that create an object for one request and by the shell, which keeps one object. Each prints
// its results and throws ToolError when the request is refused or fails; members are resolved
// from the description first, so an unknown one is refused before anything is sent.
#ifndef EXTRUN_TOOL_MEMBER_ACTIONS_H_
#define EXTRUN_TOOL_MEMBER_ACTIONS_H_

#include <string>

#include "tool/object_session.h"
#include "tool/output.h"
#include "values/message.h"

namespace tool {

// A value in the tool's notation; ToolError names `place` ("parameter 0") when it is none.
values::Message ParseOperand(const std::string& text, const std::string& place);

// Calls `method` with `params` (an array) and prints its return value and the parameters as it
// left them. Warns first about parameters not given that have no default, and about more
// parameters than the method takes.
void CallMember(ObjectSession& object, Output& output, const std::string& method,
                const values::Message& params);
// Prints the value of `property`; refuses a property the description says cannot be read.
void GetMember(ObjectSession& object, Output& output, const std::string& property);
// Writes `value` into `property` and prints the value read back (warning when it differs);
// refuses a property the description says is read-only.
void SetMember(ObjectSession& object, Output& output, const std::string& property,
               const values::Message& value);

// Prints the object's description with the parameters' defaults (describe_command.cc).
void DescribeObject(ObjectSession& object, Output& output);

// Sends the request of one JSON text (a "metNumber" or "propNumber" may be a member's name) and
// prints its reply; a chunk frame is sent without waiting for one. Answers false when the reply
// failed: the error message, or "result" false. Throws ToolError for text that is no request;
// `place` ("script line 3") starts its text.
bool SendRequestText(ObjectSession& object, Output& output, const std::string& text,
                     const std::string& place);

}  // namespace tool

#endif  // EXTRUN_TOOL_MEMBER_ACTIONS_H_
