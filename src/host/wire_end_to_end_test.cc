// The wire as a platform with an independent CBOR implementation sees it, through the built
// extrun and the echoing test component written in C: the standard's examples as method
// parameters, malformed items that are never acted upon, floats in their encoded form, and a
// reply that cannot be encoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/testing/hosted_object_fixture.h"
#include "values/cbor_codec.h"
#include "values/message.h"
#include "values/testing/cbor_examples.h"

namespace host {
namespace {

using end_to_end::HostedObjectPlatform;
using values::Bytes;
using values::Message;
using values::examples::FromHex;

const std::string kCEcho = EXTRUN_TEST_COMPONENT_C_ECHO;
constexpr char kClass[] = "CEcho";
// Method numbers of the test component. EchoCall puts kEcho into a frame as a raw byte, which
// works because a CBOR integer below 24 is its own one-byte encoding.
constexpr std::uint8_t kEcho = 0;
constexpr int kBadNarrow = 1;

// The CBOR text item of a text shorter than 24 bytes.
Bytes Text(std::string_view text) {
  Bytes item;
  item.reserve(text.size() + 1);
  // The high three bits say text, the low five hold the length: "params" has six bytes and starts
  // with 0x66. From 24 on, the length would need bytes of its own.
  item.push_back(static_cast<std::uint8_t>(0x60 + text.size()));
  for (const char c : text) item.push_back(static_cast<std::uint8_t>(c));
  return item;
}

// {"metNumber": Echo, "params": [item], "type": 2}, the item as raw bytes.
Bytes EchoCall(const Bytes& item) {
  // 0xA3 opens a map of three pairs and 0x81 below an array of one element. The item is spliced in
  // unchecked, so a test can send bytes that an encoder would not produce. It stands before
  // "type", so a decoder reading in order has to get through it before it learns what the message
  // is.
  Bytes body = {0xA3};
  for (const Bytes& piece : {Text("metNumber"), Bytes{kEcho}, Text("params"), Bytes{0x81}, item,
                             Text("type"), Bytes{0x02}}) {
    body.insert(body.end(), piece.begin(), piece.end());
  }
  return body;
}

// NaN is unequal to itself, so an equality check of two echoed NaNs would fail. The type test
// comes first because get<double> is meant for numbers only.
bool IsNan(const Message& value) {
  return value.is_number_float() && std::isnan(value.get<double>());
}

// One object serves all rows, so each reply also shows that the row before left the channel
// usable. The value is checked twice, as the return value and as the parameter handed back.
TEST(WireEndToEndTest, StandardExamplesReachTheComponentAsTheReferenceDecodesThem) {
  HostedObjectPlatform host(kCEcho);
  peer::ObjectPeer object = host.Create(kClass);
  ASSERT_TRUE(object.description);
  for (const values::examples::CborExample& row : values::examples::StandardExamples()) {
    // Refused examples are left out because a reply is required for each frame sent here.
    if (row.refused) continue;
    SCOPED_TRACE(row.diagnostic);
    ASSERT_TRUE(object.objectConn->WriteFrame(EchoCall(FromHex(row.hex))));
    const std::optional<Message> reply = object.objectConn->ReadMessage();
    ASSERT_TRUE(reply);
    // The defaults 0 and false differ from what is expected, so a missing member fails the check
    // as a wrong one does.
    EXPECT_EQ(reply->value("type", 0), 3);
    EXPECT_EQ(reply->value("result", false), true);
    const Message echoed = reply->value("retVal", Message());
    const Message params = reply->value("params", Message());
    if (IsNan(row.echoed)) {
      EXPECT_TRUE(IsNan(echoed)) << echoed;
      ASSERT_TRUE(params.is_array() && params.size() == 1);
      EXPECT_TRUE(IsNan(params[0]));
    } else {
      EXPECT_EQ(echoed, row.echoed);
      EXPECT_EQ(params, Message::array({row.echoed}));
    }
  }
  // The object must have outlived all the rows.
  EXPECT_EQ(host.Count(), 1);
}

// Each frame ends its object unanswered: the component is never called with it. The host and
// its other objects go on.
TEST(WireEndToEndTest, MalformedItemsAreNeverActedUpon) {
  struct Row {
    std::string name;
    Bytes item;
  };
  std::vector<Row> rows;
  for (int major = 0; major < 8; ++major) {
    // Additional information 28 to 30 is reserved in every major type; 31 is not, as it marks
    // indefinite lengths and the break.
    for (int info = 28; info <= 30; ++info) {
      // Type 3 with information 28 gives 0x60 | 0x1C = 0x7C. The eight zero bytes after it are as
      // long as the widest argument an initial byte can announce.
      const auto initial = static_cast<std::uint8_t>(major << 5 | info);
      rows.push_back({"reserved additional information " + std::to_string(info) + " in type " +
                          std::to_string(major),
                      {initial, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}});
    }
  }
  // In the first row 5f opens an indefinite byte string, 6161 is the text "a" where a byte chunk
  // belongs, and ff closes it. The last row announces 0x100000000 elements, over four billion, in
  // a frame of a few dozen bytes: the count must not be believed before the elements are there.
  const std::vector<Row> others = {
      {"text chunk in a byte string", FromHex("5f6161ff")},
      {"byte chunk in a text", FromHex("7f4161ff")},
      {"integer chunk in a text", FromHex("7f01ff")},
      {"array chunk in a byte string", FromHex("5f80ff")},
      {"indefinite chunk in a text", FromHex("7f7f6161ffff")},
      {"break as an item", FromHex("ff")},
      {"break in a definite array", FromHex("81ff")},
      {"break in a tag", FromHex("c6ff")},
      {"break in place of a map value", FromHex("bf6161ff")},
      {"break in a definite map", FromHex("a1ff")},
      {"simple value 0", FromHex("e0")},
      {"simple value 19", FromHex("f3")},
      {"simple value 32 in two bytes", FromHex("f820")},
      {"simple value 255 in two bytes", FromHex("f8ff")},
      {"text that is not UTF-8", FromHex("62c328")},
      {"encoded surrogate", FromHex("63eda080")},
      {"map key that is not UTF-8", FromHex("a161ff01")},
      {"indefinite integer", FromHex("1f")},
      {"array longer than its frame", FromHex("9b0000000100000000")},
  };
  rows.insert(rows.end(), others.begin(), others.end());
  // Simple values below 32 may not use the two-byte form, not even 20 to 23 (false, true, null and
  // undefined), which have a one-byte form.
  for (int simple = 0; simple < 32; ++simple) {
    rows.push_back({"simple value " + std::to_string(simple) + " in two bytes",
                    {0xF8, static_cast<std::uint8_t>(simple)}});
  }

  HostedObjectPlatform host(kCEcho);
  // This object gets no bad frame. It keeps the live count at 1 between rows and shows at the end
  // that its neighbours' failures did not reach it.
  peer::ObjectPeer first = host.Create(kClass);
  ASSERT_TRUE(first.description);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A bad frame ends its object, so each row needs a new one.
    peer::ObjectPeer object = host.Create(kClass);
    ASSERT_TRUE(object.description);
    ASSERT_TRUE(object.objectConn->WriteFrame(EchoCall(row.item)));
    // The close is awaited first: after it nothing more can arrive, so looking for a stray reply
    // needs no waiting time.
    EXPECT_TRUE(object.objectConn->WaitClosed());
    EXPECT_TRUE(object.objectConn->ExpectNoFrame(peer::Duration::zero()));
    // Back to `first` alone, so that no object of this row is carried into the next.
    EXPECT_TRUE(host.WaitForCount(1));
  }
  const std::optional<Message> reply =
      HostedObjectPlatform::Ask(first, {{"type", 2}, {"metNumber", kEcho}, {"params", {"alive"}}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->value("retVal", Message()), "alive");
  // A wait of zero that times out means that the host process is still running.
  EXPECT_TRUE(host.Platform().Host().Wait(peer::Duration::zero()).timedOut);
}

// The encoded "retVal" of `body`, a reply map: the bytes after its key, as long as `expected`.
Bytes RetValBytes(const Bytes& body, std::size_t size) {
  // The key is searched with its length byte 0x66 and its small r, so the "RetVal" inside
  // "hasRetVal" does not match.
  const Bytes key = Text("retVal");
  const auto at = std::search(body.begin(), body.end(), key.begin(), key.end());
  // A missing key or too few bytes after it gives an empty result, which fails the caller's
  // comparison instead of reading past the end.
  if (at == body.end() || body.end() - (at + key.size()) < static_cast<std::ptrdiff_t>(size)) {
    return {};
  }
  return Bytes(at + static_cast<std::ptrdiff_t>(key.size()),
               at + static_cast<std::ptrdiff_t>(key.size() + size));
}

// The raw frame is compared because decoding would hide the width of a float. The expected forms
// are 64 bits for NaN, 32 bits for the infinities and for values that 32 bits hold exactly, and 64
// bits for the rest. For example f93e00 is 1.5 as a half float and comes back as fa3fc00000, while
// 0.1 stays a double.
TEST(WireEndToEndTest, FloatsLeaveTheHostInTheirReferenceForm) {
  struct Row {
    const char* name;
    const char* sent;
    const char* returned;
  };
  const Row rows[] = {
      {"NaN as a half float", "f97e00", "fb7ff8000000000000"},
      {"NaN as a double", "fb7ff8000000000000", "fb7ff8000000000000"},
      {"infinity as a half float", "f97c00", "fa7f800000"},
      {"negative infinity as a double", "fbfff0000000000000", "faff800000"},
      {"a float that fits 32 bits", "f93e00", "fa3fc00000"},
      {"a float that does not", "fb3fb999999999999a", "fb3fb999999999999a"},
  };
  HostedObjectPlatform host(kCEcho);
  peer::ObjectPeer object = host.Create(kClass);
  ASSERT_TRUE(object.description);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(object.objectConn->WriteFrame(EchoCall(FromHex(row.sent))));
    const std::optional<Bytes> body = object.objectConn->ReadFrame();
    ASSERT_TRUE(body);
    const Bytes expected = FromHex(row.returned);
    EXPECT_EQ(RetValBytes(*body, expected.size()), expected);
  }
}

// A narrow text of the component that is not UTF-8 reaches the platform with U+FFFD in place
// of the bytes that are not, so that the reply can be encoded and read.
TEST(WireEndToEndTest, NarrowTextThatIsNotUtf8IsRepairedForTheReply) {
  HostedObjectPlatform host(kCEcho);
  peer::ObjectPeer object = host.Create(kClass);
  ASSERT_TRUE(object.description);
  const Message call = {{"type", 2}, {"metNumber", kBadNarrow}, {"params", Message::array()}};
  // The whole reply is compared, and an absent one (nullopt) is unequal to it as well. The three
  // bytes after "ab" are U+FFFD in UTF-8.
  EXPECT_EQ(HostedObjectPlatform::Ask(object, call), Message::object({{"cls_id", 1},
                                                                      {"hasRetVal", true},
                                                                      {"metNumber", kBadNarrow},
                                                                      {"params", Message::array()},
                                                                      {"result", true},
                                                                      {"retVal", "ab\xEF\xBF\xBD"},
                                                                      {"type", 3}}));
  // The same object has to answer an ordinary call afterwards.
  const std::optional<Message> reply =
      HostedObjectPlatform::Ask(object, {{"type", 2}, {"metNumber", kEcho}, {"params", {7}}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->value("retVal", Message()), 7);
}

}  // namespace
}  // namespace host
