/*
 * Holds the hand-written event frame to the generic encoder: for each row the body from EventFrame
 * must equal EncodeCbor of EventMessage, byte for byte. A last check pins EventMessage itself
 * against JSON text.
 */
#include "site/event_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "transport/msg_read_writer.h"
#include "values/cbor_codec.h"

namespace site {
namespace {

using values::Message;

TEST(EventFrameTest, BodyIsTheEncodingOfTheEventMessage) {
  struct Row {
    const char* name;
    std::uint64_t objectId;
    Message params;
  };
  // The ids cross CBOR integer widths: 23 is the largest that fits the head byte, 300 needs two
  // more bytes and the maximum eight. The 70000-byte text exceeds 65535, so its length takes four
  // bytes.
  const Row rows[] = {
      {"three texts", 1, Message::array({"source", "event", "data"})},
      {"empty texts", 23, Message::array({"", "", ""})},
      {"wide id, long text", std::numeric_limits<std::uint64_t>::max(),
       Message::array({std::string(70000, 'x'), "é", "\xF0\x9F\x98\x80"})},
      {"nested", 300, Message::array({Message::object({{"k", Message::array({1, -2, 0.5})}})})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const values::Bytes frame = EventFrame(row.objectId, row.params);
    const values::Bytes plain = values::EncodeCbor(EventMessage(row.objectId, row.params));
    ASSERT_GE(frame.size(), transport::MsgReadWriter::kLengthPrefixSize);
    EXPECT_EQ(
        values::Bytes(frame.begin() + transport::MsgReadWriter::kLengthPrefixSize, frame.end()),
        plain);
  }
  // Both sides of the loop take the type from the same constant, so only this literal 13 would
  // show a change of it.
  EXPECT_EQ(EventMessage(5, Message::array()),
            values::ParseJsonText(R"({"cls_id": 5, "params": [], "type": 13})"));
}

}  // namespace
}  // namespace site
