#include "transport/message_types.h"

namespace transport {

std::int32_t MessageType(const values::Message& message) {
  return values::ToInt32(values::Member(message, "type"));
}

std::optional<std::int32_t> NumericMessageType(const values::Message& message) {
  // HasMember is also false for a message that is not an object.
  if (!values::HasMember(message, "type")) return std::nullopt;
  if (!values::Member(message, "type").is_number()) return std::nullopt;
  return MessageType(message);
}

}  // namespace transport
