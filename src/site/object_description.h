// The description of a hosted object's members, collected once from its component when it is
// attached, and its form as a message value.
#ifndef EXTRUN_SITE_OBJECT_DESCRIPTION_H_
#define EXTRUN_SITE_OBJECT_DESCRIPTION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "values/message.h"

namespace site {

// More members than this in all and the description lists none of them.
inline constexpr std::uint32_t kMaxDescribedMembers = 1999;

struct ParamInfo {
  std::int32_t position = 0;
  bool hasDefault = false;
};

struct MethodInfo {
  // The component's own number; members it could not name leave gaps.
  std::uint32_t number = 0;
  // The names for alias 0 and alias 1, both non-empty.
  std::u16string names[2];
  std::int32_t paramCount = 0;
  bool returnsValue = false;
  std::vector<ParamInfo> params;
};

struct PropertyInfo {
  std::uint32_t number = 0;
  std::u16string names[2];
  bool writable = false;
  bool readable = false;
};

struct ObjectDescription {
  // The counts the component reported, and the number of members that made it into the lists.
  std::int32_t nMethods = 0;
  std::int32_t nMethodsActual = 0;
  std::vector<MethodInfo> methods;
  std::int32_t nProps = 0;
  std::int32_t nPropsActual = 0;
  std::vector<PropertyInfo> properties;
  // Every reported member has an entry.
  bool complete = false;
  std::u16string extensionName;
};

// The description as the platform reads it under "AddnInfo", with `describedDepth` as
// "buf_dept". Throws values::lib_exception for a name that is not valid UTF-16.
values::Message DescriptionToMessage(const ObjectDescription& description,
                                     std::int64_t describedDepth);

}  // namespace site

#endif  // EXTRUN_SITE_OBJECT_DESCRIPTION_H_
