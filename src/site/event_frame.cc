#include "site/event_frame.h"

#include "transport/message_types.h"
#include "transport/msg_read_writer.h"
#include "values/cbor_codec.h"
#include "values/cbor_head.h"

namespace site {

values::Message EventMessage(std::uint64_t objectId, const values::Message& params) {
  return values::Message{{"params", params}, {"type", transport::kEventType}, {"cls_id", objectId}};
}

values::Bytes EventFrame(std::uint64_t objectId, const values::Message& params) {
  // Made once: a text value costs an allocation. Never destroyed: component threads post events
  // while exit runs the destructors of statics.
  static const values::Message& kObjectKey = *new values::Message("cls_id");
  static const values::Message& kParamsKey = *new values::Message("params");
  static const values::Message& kTypeKey = *new values::Message("type");
  static const values::Message& kType = *new values::Message(transport::kEventType);
  values::Bytes frame(transport::MsgReadWriter::kLengthPrefixSize, 0);
  frame.push_back(values::CborInitial(values::kCborMap, 3));
  // The keys in ascending order, as a message value writes its members.
  values::EncodeCborAppend(kObjectKey, frame);
  values::EncodeCborAppend(objectId, frame);
  values::EncodeCborAppend(kParamsKey, frame);
  values::EncodeCborAppend(params, frame);
  values::EncodeCborAppend(kTypeKey, frame);
  values::EncodeCborAppend(kType, frame);
  return frame;
}

}  // namespace site
