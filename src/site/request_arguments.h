// Readers of the arguments of an object request. Each reads one member of the request and
// throws values::invalid_args for a value of the wrong kind; an argument that is missing, or
// empty, comes back as absent. An absent argument the request needs is refused later, with
// Needed, when it is used.
#ifndef EXTRUN_SITE_REQUEST_ARGUMENTS_H_
#define EXTRUN_SITE_REQUEST_ARGUMENTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "values/lib_exception.h"
#include "values/message.h"

namespace site {

// An integer within the signed 32-bit range. Absent for a missing member, an empty text, an
// empty array, an empty byte string or an object without members; every other value throws.
std::optional<std::int32_t> getIntArgument(const values::Message& request, std::string_view key);

// The "params" array itself (it lives in `request`). Absent for a missing member; any value
// that is not an array throws.
const values::Message* getParamsArgument(const values::Message& request);

// A member name for the component, converted to UTF-16. Absent for a missing member and for
// the empty values getIntArgument takes as absent; any value that is not a text throws, and a
// text that is not valid UTF-8 throws the conversion's values::lib_exception.
std::optional<std::u16string> getNameArgument(const values::Message& request, std::string_view key);

// The value of an argument the request cannot do without.
template <typename T>
const T& Needed(const std::optional<T>& argument) {
  if (!argument) throw values::invalid_args();
  return *argument;
}

}  // namespace site

#endif  // EXTRUN_SITE_REQUEST_ARGUMENTS_H_
