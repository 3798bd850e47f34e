// Members named on the command line: by number, or by either name through the component's own
// lookup (requests 26 and 24).
#ifndef EXTRUN_TOOL_MEMBER_LOOKUP_H_
#define EXTRUN_TOOL_MEMBER_LOOKUP_H_

#include <cstdint>
#include <string>

#include "tool/object_session.h"
#include "values/message.h"

namespace tool {

// The member's number. Throws ToolError when the component knows no such name.
std::int32_t ResolveMethod(ObjectSession& object, const std::string& given);
std::int32_t ResolveProperty(ObjectSession& object, const std::string& given);

// Throws ToolError "<action> failed: <the host's reason>" when `reply` is the error message
// that the host sends for a request it could not serve.
void ThrowIfRefused(const values::Message& reply, const std::string& action);

// The reply's "result" as a boolean; false when it is missing or not a boolean.
bool Succeeded(const values::Message& reply);

}  // namespace tool

#endif  // EXTRUN_TOOL_MEMBER_LOOKUP_H_
