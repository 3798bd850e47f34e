// The event message 13 {"cls_id", "params", "type": 13} encoded as one frame, without building
// the message: the event's parameters are encoded where they are, not copied into a message.
#ifndef EXTRUN_SITE_EVENT_FRAME_H_
#define EXTRUN_SITE_EVENT_FRAME_H_

#include <cstdint>

#include "values/cbor_codec.h"
#include "values/message.h"

namespace site {

// The message for `objectId` and `params`, built the plain way: the form that a trace shows.
values::Message EventMessage(std::uint64_t objectId, const values::Message& params);

// The frame for transport::MsgReadWriter::WriteEncoded: its length prefix, then exactly the
// bytes values::EncodeCbor gives for EventMessage. Throws values::SerializationError when
// `params` cannot be encoded.
values::Bytes EventFrame(std::uint64_t objectId, const values::Message& params);

}  // namespace site

#endif  // EXTRUN_SITE_EVENT_FRAME_H_
