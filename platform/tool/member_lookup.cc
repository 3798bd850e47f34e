#include "tool/member_lookup.h"

#include <charconv>
#include <optional>
#include <vector>

#include "peer/protocol.h"
#include "tool/tool_error.h"

namespace tool {
namespace {

// What differs between looking up a method and a property.
struct MemberKind {
  const char* noun;
  const char* plural;
  std::int64_t lookupType;
  const char* nameKey;
  const char* numberKey;
};

constexpr MemberKind kMethodKind{"method", "methods", peer::kFindMethodType, "method", "metNumber"};
constexpr MemberKind kPropertyKind{"property", "properties", peer::kFindPropertyType, "property",
                                   "propNumber"};

std::optional<std::int32_t> Number(const std::string& given) {
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), number);
  if (error != std::errc() || end != given.data() + given.size() || number < 0) {
    return std::nullopt;
  }
  return number;
}

std::string KnownNames(const ObjectSession& object, const MemberKind& kind) {
  std::vector<std::string> names;
  if (kind.lookupType == kMethodKind.lookupType) {
    for (const MethodEntry& method : object.Describe().methods) names.push_back(method.names[0]);
  } else {
    for (const PropertyEntry& property : object.Describe().properties) {
      names.push_back(property.names[0]);
    }
  }
  if (names.empty()) return std::string("it has no ") + kind.plural + " with names";
  std::string text = std::string("its ") + kind.plural + ": ";
  for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : ", ") + names[i];
  return text;
}

std::int32_t Resolve(ObjectSession& object, const std::string& given, const MemberKind& kind) {
  if (std::optional<std::int32_t> number = Number(given)) return *number;
  const std::string action = std::string("looking up the ") + kind.noun + " " + given;
  const values::Message reply = object.Request(
      values::Message{{"type", kind.lookupType}, {kind.nameKey, given}}, "while " + action);
  ThrowIfRefused(reply, action);
  std::int32_t number = -1;
  try {
    number = values::ToInt32(values::Member(reply, kind.numberKey));
  } catch (const values::MessageError& error) {
    throw ToolError(action + " failed: " + error.what());
  }
  if (number < 0) {
    throw ToolError(object.ClassName() + " has no " + kind.noun + " \"" + given + "\" (" +
                    KnownNames(object, kind) + ")");
  }
  return number;
}

}  // namespace

std::int32_t ResolveMethod(ObjectSession& object, const std::string& given) {
  return Resolve(object, given, kMethodKind);
}

std::int32_t ResolveProperty(ObjectSession& object, const std::string& given) {
  return Resolve(object, given, kPropertyKind);
}

void ThrowIfRefused(const values::Message& reply, const std::string& action) {
  if (MessageType(reply) != peer::kErrorType) return;
  const auto description = reply.find("error_descr");
  const std::string reason = description != reply.end() && description->is_string()
                                 ? description->get<std::string>()
                                 : "the host refused the request";
  throw ToolError(action + " failed: " + reason);
}

bool Succeeded(const values::Message& reply) {
  return reply.is_object() && reply.contains("result") && reply["result"] == true;
}

}  // namespace tool
