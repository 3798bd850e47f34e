/*
 * Turns the reply that describes an object into a Description and answers lookups by member number
 * from it. ReadDescription walks the message and hands each list element to ReadMethod or
 * ReadProperty. A conversion error at any depth becomes one ToolError, so a caller gets a fully
 * read description or none. The label functions build on the lookups and fall back to the number
 * for a member that is not listed.
 */
#include "tool/description.h"

#include "tool/tool_error.h"

namespace tool {
namespace {

using values::Member;

// Insists on an array of exactly two, since callers index both names without checking.
std::array<std::string, 2> Names(const values::Message& names) {
  if (!names.is_array() || names.size() != 2) throw values::conversion_error("Not two names");
  return {values::ToText(names[0]), values::ToText(names[1])};
}

MethodEntry ReadMethod(const values::Message& method) {
  MethodEntry entry;
  entry.number = values::ToInt32(Member(method, "methodNum"));
  entry.names = Names(Member(method, "methodName"));
  entry.paramCount = values::ToInt32(Member(method, "nParams"));
  entry.returnsValue = values::ToBool(Member(method, "hasRetVal"));
  // hasDefault gets one entry per element of "params", in message order, so its index is the
  // parameter's position. Its length is not compared with paramCount.
  for (const values::Message& param : Member(method, "params")) {
    entry.hasDefault.push_back(values::ToBool(Member(param, "hasDefVal")));
  }
  return entry;
}

PropertyEntry ReadProperty(const values::Message& property) {
  PropertyEntry entry;
  entry.number = values::ToInt32(Member(property, "propNumber"));
  entry.names = Names(Member(property, "propName"));
  // The spelling has to match the key in the message, so it cannot be changed here alone.
  entry.readable = values::ToBool(Member(property, "redable"));
  entry.writable = values::ToBool(Member(property, "writable"));
  return entry;
}

}  // namespace

bool Description::TooManyToList() const {
  // Widened before adding, because two large 32-bit counts could overflow. A total of 1999 is
  // still within the limit; 2000 exceeds it.
  return static_cast<std::int64_t>(methodCount) + propertyCount > kMostMembersListed &&
         methods.empty() && properties.empty();
}

// The pointer refers into the vector, so it is valid only while this description lives and its
// list is unchanged. If a number occurs twice, the first entry wins.
const MethodEntry* Description::Method(std::int32_t number) const {
  for (const MethodEntry& method : methods) {
    if (method.number == number) return &method;
  }
  return nullptr;
}

const PropertyEntry* Description::Property(std::int32_t number) const {
  for (const PropertyEntry& property : properties) {
    if (property.number == number) return &property;
  }
  return nullptr;
}

Description ReadDescription(const values::Message& reply) {
  Description description;
  try {
    const values::Message& info = Member(reply, "AddnInfo");
    // The version sits beside "AddnInfo" in the reply, while the other fields are inside it.
    description.version = values::ToInt64(Member(reply, "version"));
    description.extensionName = values::ToText(Member(info, "registerExtension"));
    description.queueDepth = values::ToInt64(Member(info, "buf_dept"));
    description.methodCount = values::ToInt32(Member(info, "nMethods"));
    description.propertyCount = values::ToInt32(Member(info, "nProps"));
    description.complete = values::ToBool(Member(info, "AutoFill"));
    for (const values::Message& method : Member(info, "methods")) {
      description.methods.push_back(ReadMethod(method));
    }
    for (const values::Message& property : Member(info, "properties")) {
      description.properties.push_back(ReadProperty(property));
    }
  } catch (const values::conversion_error& error) {
    throw ToolError(std::string("the object description is malformed: ") + error.what());
  }
  return description;
}

std::string MethodLabel(const Description& description, std::int32_t number) {
  // Uses the first name only; the second never appears in a label.
  const MethodEntry* method = description.Method(number);
  return method != nullptr ? method->names[0] : "method " + std::to_string(number);
}

std::string PropertyLabel(const Description& description, std::int32_t number) {
  const PropertyEntry* property = description.Property(number);
  return property != nullptr ? property->names[0] : "property " + std::to_string(number);
}

}  // namespace tool
