// The object description of reply 5, read into plain structures.
#ifndef EXTRUN_TOOL_DESCRIPTION_H_
#define EXTRUN_TOOL_DESCRIPTION_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "values/message.h"

namespace tool {

// The host lists no member at all of a class with more members than this.
inline constexpr std::int64_t kMostMembersListed = 1999;

struct MethodEntry {
  std::int32_t number = 0;
  // Alias 0, then alias 1.
  std::array<std::string, 2> names;
  std::int32_t paramCount = 0;
  bool returnsValue = false;
  // Whether each parameter, in position order, has a default.
  std::vector<bool> hasDefault;
};

struct PropertyEntry {
  std::int32_t number = 0;
  std::array<std::string, 2> names;
  bool readable = false;
  bool writable = false;
};

struct Description {
  std::string extensionName;
  std::int64_t version = 0;
  std::int64_t queueDepth = 0;
  // The counts the component reported; the lists hold only the members with both names.
  std::int32_t methodCount = 0;
  std::int32_t propertyCount = 0;
  bool complete = false;
  std::vector<MethodEntry> methods;
  std::vector<PropertyEntry> properties;

  // Whether the lists are empty because the class has more than kMostMembersListed members.
  bool TooManyToList() const;
  // Null when the description does not list `number`.
  const MethodEntry* Method(std::int32_t number) const;
  const PropertyEntry* Property(std::int32_t number) const;
};

// Reads the successful reply 5 ({"AddnInfo": {...}, "version": ...}). Throws ToolError naming
// what is missing or malformed.
Description ReadDescription(const values::Message& reply);

// "Greet" for a listed member, "method 3" for one that is not.
std::string MethodLabel(const Description& description, std::int32_t number);
std::string PropertyLabel(const Description& description, std::int32_t number);

}  // namespace tool

#endif  // EXTRUN_TOOL_DESCRIPTION_H_
