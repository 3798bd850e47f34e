/*
 * Reads typed arguments from a request message and keeps absence apart from a wrong type. Each
 * getter looks its member up through FindMember; a missing one gives nullopt or null, and one of
 * the wrong type throws values::invalid_args.
 */
#include "site/request_arguments.h"

#include <limits>

#include "values/utf.h"

namespace site {
namespace {

// The member `key`, or null when `request` has none.
const values::Message* FindMember(const values::Message& request, std::string_view key) {
  if (!values::HasMember(request, key)) return nullptr;
  return &values::Member(request, key);
}

}  // namespace

std::optional<std::int32_t> getIntArgument(const values::Message& request, std::string_view key) {
  const values::Message* value = FindMember(request, key);
  if (value == nullptr || values::IsEmptyValue(*value)) return std::nullopt;
  // The unsigned case comes first: 18446744073709551615 read as a signed 64-bit number would
  // become -1 and pass the range check.
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return static_cast<std::int32_t>(number);
    }
  } else if (value->is_number_integer()) {
    const auto number = value->get<std::int64_t>();
    if (number >= std::numeric_limits<std::int32_t>::min() &&
        number <= std::numeric_limits<std::int32_t>::max()) {
      return static_cast<std::int32_t>(number);
    }
  }
  // Reached by an integer out of range, such as 2147483648, and by a fractional number: nothing is
  // clamped or rounded.
  throw values::invalid_args();
}

const values::Message* getParamsArgument(const values::Message& request) {
  const values::Message* value = FindMember(request, "params");
  // An empty value does not count as absent here, unlike in the other getters: a null "params"
  // throws.
  if (value != nullptr && !value->is_array()) throw values::invalid_args();
  return value;
}

std::optional<std::u16string> getNameArgument(const values::Message& request,
                                              std::string_view key) {
  const values::Message* value = FindMember(request, key);
  if (value == nullptr || values::IsEmptyValue(*value)) return std::nullopt;
  if (!value->is_string()) throw values::invalid_args();
  std::u16string name;
  values::Utf8ToUtf16(value->get_ref<const std::string&>(), name);
  return name;
}

}  // namespace site
