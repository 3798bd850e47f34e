// The host's protocol vocabulary: every message type code the host reads or writes, and the one
// rule for reading a message's "type".
#ifndef EXTRUN_TRANSPORT_MESSAGE_TYPES_H_
#define EXTRUN_TRANSPORT_MESSAGE_TYPES_H_

#include <cstdint>
#include <optional>

#include "values/message.h"
#include "wire/message_types.h"

namespace transport {

// The type numbers, by their names in the host.
using namespace wire;  // NOLINT(build/namespaces): the vocabulary is the host's own.

// The "type" of `message` taken as a 32-bit signed integer (values::ToInt32: a fraction is cut
// toward zero, a decimal text is read). Throws values::conversion_error when `message` is not an
// object, has no "type", or its "type" cannot be taken as an integer.
std::int32_t MessageType(const values::Message& message);

// MessageType of a message whose "type" is a number; std::nullopt, without throwing, when
// `message` is not an object, has no "type", or its "type" is not a number (a text included).
std::optional<std::int32_t> NumericMessageType(const values::Message& message);

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_MESSAGE_TYPES_H_
