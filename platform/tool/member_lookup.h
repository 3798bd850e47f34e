// Members named on the command line, resolved from the object's description before anything is
// sent: by number, or by either name (case ignored, as component lookups ignore it).
#ifndef EXTRUN_TOOL_MEMBER_LOOKUP_H_
#define EXTRUN_TOOL_MEMBER_LOOKUP_H_

#include <cstdint>
#include <string>

#include "tool/object_session.h"
#include "values/message.h"

namespace tool {

// The listed member's number. Throws ToolError naming the listed members when the description
// lists no method (property) of that number or name.
const MethodEntry& ResolveMethod(const ObjectSession& object, const std::string& given);
const PropertyEntry& ResolveProperty(const ObjectSession& object, const std::string& given);

// Throws ToolError "<action> failed: <the host's reason>" when `reply` is the error message
// that the host sends for a request it could not serve.
void ThrowIfRefused(const values::Message& reply, const std::string& action);

// The reply's "result" as a boolean; false when it is missing or not a boolean.
bool Succeeded(const values::Message& reply);

}  // namespace tool

#endif  // EXTRUN_TOOL_MEMBER_LOOKUP_H_
