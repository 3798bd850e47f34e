/*
 * Finds a method or property in an object's description from the text a user gave, and judges the
 * replies to requests. Text that is a number as a whole is matched against the members' numbers,
 * and other text against both names of each member. The result is a reference into the
 * description, not a copy, so it must not outlive the object that holds it.
 */
#include "tool/member_lookup.h"

#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include "component/text_helpers.h"
#include "peer/protocol.h"
#include "tool/tool_error.h"
#include "values/lib_exception.h"
#include "values/utf.h"

namespace tool {
namespace {

// The check on end makes the whole text count: "12" gives 12, but "12a" stops before the letter
// and gives nothing. Empty text, "+3" and values beyond 32 bits give nothing either, and are then
// tried as names.
std::optional<std::int32_t> Number(const std::string& given) {
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), number);
  if (error != std::errc() || end != given.data() + given.size()) return std::nullopt;
  return number;
}

// `given` against both names of a member, as the component's lookups compare them.
bool NamedBy(const std::array<std::string, 2>& names, const std::string& given) {
  try {
    const std::u16string wanted = values::ToUtf16(given);
    for (const std::string& name : names) {
      if (component::EqualNames(values::ToUtf16(name).c_str(), wanted.c_str())) return true;
    }
  } catch (const values::lib_exception&) {
    // A name that is not UTF-8 names nothing.
  }
  return false;
}

// Finds `given` among `members` (MethodEntry or PropertyEntry); the error lists them all.
template <typename Entry>
const Entry& Resolve(const std::vector<Entry>& members, const std::string& className,
                     const std::string& given, const char* noun, const char* plural) {
  const std::optional<std::int32_t> number = Number(given);
  for (const Entry& member : members) {
    // A number is compared with numbers only, so a member whose name is all digits cannot be
    // reached by that name. The first match in the description's order wins.
    if (number ? member.number == *number : NamedBy(member.names, given)) return member;
  }
  std::string known;
  for (const Entry& member : members) {
    known += (known.empty() ? "" : ", ") + std::to_string(member.number) + " " + member.names[0];
  }
  const std::string list = known.empty() ? std::string("it lists no ") + plural
                                         : std::string("its ") + plural + ": " + known;
  // With methods 0 Add and 1 Clear, an unknown Foo ends in: has no method "Foo" (its methods: 0
  // Add, 1 Clear). A number is shown without quotes.
  throw ToolError(className + " has no " + noun + " " + (number ? given : "\"" + given + "\"") +
                  " (" + list + ")");
}

}  // namespace

const MethodEntry& ResolveMethod(const ObjectSession& object, const std::string& given) {
  return Resolve(object.Describe().methods, object.ClassName(), given, "method", "methods");
}

const PropertyEntry& ResolveProperty(const ObjectSession& object, const std::string& given) {
  return Resolve(object.Describe().properties, object.ClassName(), given, "property", "properties");
}

void ThrowIfRefused(const values::Message& reply, const std::string& action) {
  if (MessageType(reply) != peer::kErrorType) return;
  const auto description = reply.find("error_descr");
  // The message type alone decides that the request was refused; a missing description, or one
  // that is not a string, only changes the text.
  const std::string reason = description != reply.end() && description->is_string()
                                 ? description->get<std::string>()
                                 : "the host refused the request";
  throw ToolError(action + " failed: " + reason);
}

// Strict: a reply that is no object, has no "result" or holds anything but true there counts as
// failed. An error message fails too, so callers that want its reason run ThrowIfRefused first.
bool Succeeded(const values::Message& reply) {
  return reply.is_object() && reply.contains("result") && reply["result"] == true;
}

}  // namespace tool
