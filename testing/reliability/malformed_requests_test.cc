// Malformed requests on an object channel: each one is answered as the host answers it (the
// error message 11, or nothing for a chunk frame) and the object serves on, except for a frame
// that does not decode, which ends the object and nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fault_test_support.h"
#include "frame_bytes.h"
#include "host/testing/host_test_support.h"
#include "values/cbor_codec.h"

namespace reliability {
namespace {

using host::end_to_end::kNoReplyWait;
using namespace testcomp;

// The object under test is the third of its host: its "cls_id" 3 is told apart from the
// operation kinds 1 and 2 in "error_num".
constexpr std::int32_t kObjectId = 3;
// The values expected in "error_num" when a request got far enough to set its kind.
constexpr int kMethodCallKind = 1;
constexpr int kPropertyKind = 2;
// More than the table has rows: its 74 rows run through 13 times (962 requests), and the first 38
// of them once more.
constexpr int kMalformedInARow = 1000;

// kError expects message 11, kNothing expects no frame at all, and kReply expects a regular reply
// that is compared whole.
enum class Answer { kError, kNothing, kReply };

// One row of the table: what is sent, and what has to come back. Several bodies in a row still
// make one request with at most one answer.
struct Malformed {
  std::string name;
  // Frame bodies sent back to back.
  std::vector<Bytes> bodies;
  Answer answer;
  // The operation kind that the request sets before it fails or is answered (0: none).
  int kind = 0;
  // kError: "error_descr", empty for a text of the JSON library that only has to be there.
  std::string description;
  // kReply: the whole reply.
  Message reply;
};

// Encodes the message well, so a row built with it is wrong in its content and never in its
// encoding.
Bytes Body(const Message& message) { return values::EncodeCbor(message); }

// A row of one frame. A kind is passed only where the request fails after it has set one.
Malformed Error(std::string name, const Message& message, std::string description, int kind = 0) {
  return {std::move(name), {Body(message)}, Answer::kError, kind, std::move(description), {}};
}

// For bodies that a plain message cannot express, such as tags, deep nesting or chunk sequences.
// None of these requests sets a kind.
Malformed RawError(std::string name, std::vector<Bytes> bodies, std::string description) {
  return {std::move(name), std::move(bodies), Answer::kError, 0, std::move(description), {}};
}

Malformed Nothing(std::string name, std::vector<Bytes> bodies) {
  return {std::move(name), std::move(bodies), Answer::kNothing, 0, "", {}};
}

std::vector<Malformed> MalformedRequests() {
  using namespace main_class;
  // A parameter shaped like a date whose "year" is a word. The call has set its kind by the time
  // this fails, so its row expects kind 1.
  const Message dateWithText = {{"date", {{"year", "soon"}, {"month", 1}}}};
  // The kind shows how far a request got. For a call of type 2, a "metNumber" or "params" of the
  // wrong type fails before the kind is set, while a missing one fails after it and expects kind
  // 1. A "type" of 2^40 + 99 keeps only its low 32 bits, which are 99, and so is an unknown type
  // rather than no integer. The nesting row with 1023 arrays is no error: it sits exactly at the
  // limit and is answered.
  std::vector<Malformed> rows = {
      Error("no type", {{"metNumber", kEcho}, {"params", {1}}}, "Key 'type' not found"),
      Error("empty map", Message::object(), "Key 'type' not found"),
      Error("type is a word", {{"type", "call"}}, "Not an integer"),
      Error("type is null", {{"type", nullptr}}, "Not an integer"),
      Error("type is an array", {{"type", {2}}}, "Not an integer"),
      Error("type is a map", {{"type", {{"n", 2}}}}, "Not an integer"),
      Error("type is a byte string", {{"type", values::ByteString({2})}}, "Not an integer"),
      Error("body is an array", Message::array({2, 1}), "Not an object"),
      Error("body is a text", "type", "Not an object"),
      Error("body is a number", 2, "Not an object"),
      Error("body is null", nullptr, "Not an object"),
      Error("unknown type", {{"type", 99}}, "Invalid operation"),
      Error("negative type", {{"type", -7}}, "Invalid operation"),
      Error("type beyond 32 bits wraps to 99", {{"type", (1LL << 40) + 99}}, "Invalid operation"),
      Error("init on an object channel", {{"type", 0}}, "Invalid operation"),
      RawError("tagged unknown type", {Join({{0xA1}, CborText("type"), {0xD8, 0x20, 0x18, 99}})},
               "Invalid operation"),
      Error("metNumber is a text", {{"type", 2}, {"metNumber", "5"}, {"params", {"x"}}},
            "Invalid arguments"),
      Error("metNumber beyond 32 bits", {{"type", 2}, {"metNumber", 1LL << 33}, {"params", {1}}},
            "Invalid arguments"),
      Error("metNumber with a fraction", {{"type", 2}, {"metNumber", 5.5}, {"params", {1}}},
            "Invalid arguments"),
      Error("method -1", Call(-1), "Method not found", kMethodCallKind),
      Error("params is a text", {{"type", 2}, {"metNumber", kEcho}, {"params", "x"}},
            "Invalid arguments"),
      Error("params missing", {{"type", 2}, {"metNumber", kEcho}}, "Invalid arguments",
            kMethodCallKind),
      Error("metNumber missing", {{"type", 2}, {"params", {1}}}, "Invalid arguments",
            kMethodCallKind),
      Error("propNumber missing", {{"type", 8}}, "Invalid arguments", kPropertyKind),
      Error("value missing", {{"type", 6}, {"propNumber", kValue}}, "Key 'value' not found"),
      Error("propNumber is a text", {{"type", 6}, {"propNumber", "1"}, {"value", 1}},
            "Invalid arguments"),
      Error("alias missing", {{"type", 20}, {"propNumber", 0}}, "Invalid arguments", kPropertyKind),
      Error("alias is a text", {{"type", 22}, {"metNumber", 0}, {"alias", "0"}},
            "Invalid arguments"),
      Error("property name missing", {{"type", 24}}, "Invalid arguments", kPropertyKind),
      Error("method name is a number", {{"type", 26}, {"method", 5}}, "Invalid arguments"),
      Error("paramPos missing", {{"type", 28}, {"metNumber", kWithDefaults}}, "Invalid arguments"),
      Error("metNumber missing in a returns-value query", {{"type", 18}}, "Invalid arguments"),
      Error("date with a text field", Call(kEcho, {dateWithText}), "Not an integer",
            kMethodCallKind),
      {"nesting at the limit in a parameter",
       {NestedParamsCall(kEcho, 1023)},
       Answer::kReply,
       kMethodCallKind,
       "",
       Message::parse(R"({"cls_id": 3, "hasRetVal": true, "metNumber": 5, "params": [{}],
                          "result": true, "retVal": {}, "type": 3})")},
      RawError("nesting at the limit beside an unknown type",
               {Join({{0xA2}, CborText("type"), {0x18, 99}, CborText("x"), NestedArrays(1023)})},
               "Invalid operation"),
      Nothing("chunk frame without count", {Body({{"type", 39}})}),
      Nothing("chunk frame without chunk", {Body({{"type", 39}, {"count", 1}, {"num", 1}})}),
      Nothing("chunk frame with a word for its count",
              {Body({{"type", 39}, {"count", "two"}, {"num", 1}, {"chunk", "{}"}})}),
      Nothing("second chunk frame without chunk",
              {Body(Chunk(2, 1, "{")), Body({{"type", 39}, {"count", 2}, {"num", 2}})}),
      Nothing("chunk text holding a chunk frame", {Body(Chunk(1, 1, R"({"type": 39})"))}),
      RawError("chunk text that is not JSON", {Body(Chunk(1, 1, "{oops"))}, ""),
      RawError("chunk text that is not a map", {Body(Chunk(1, 1, "[1]"))}, "Not an object"),
      RawError("chunk texts joining into a word type",
               {Body(Chunk(2, 1, R"({"type": )")), Body(Chunk(2, 2, R"("x"})"))}, "Not an integer"),
      RawError("chunk text with a comment and an unknown type",
               {Body(Chunk(1, 1, R"(/* note */ {"type": 99})"))}, "Invalid operation"),
  };
  // Replies and call-backs of the host, and control messages, are no requests.
  for (int type : {1,  3,  5,  7,  9,  11, 12, 13, 19, 21, 23, 25, 27, 29, 34,
                   36, 37, 38, 60, 62, 64, 66, 68, 70, 72, 73, 74, 75, 77, 80}) {
    // Each of these types gets a row of its own, so that the trace of a failure names it.
    rows.push_back(Error("type " + std::to_string(type), {{"type", type}}, "Invalid operation"));
  }
  return rows;
}

// Every test starts with three Main objects on one host and misuses only the last or a further
// one, so that the others can show whether the damage spread.
class MalformedRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three objects, for the ids 1 to 3; the assertion on "cls_id" below checks that the last one
    // really got 3.
    for (int i = 0; i < kObjectId; ++i) objects.push_back(host.Create("Main"));
    ASSERT_TRUE(objects.back().description);
    ASSERT_EQ(objects.back().description->at("cls_id"), kObjectId);
    ASSERT_TRUE(objects.back().callbackConn);
  }

  // Always the last object of the list. It relies on SetUp having found that object described, and
  // a test that adds an object to the list would change the channel it gets.
  peer::Connection& Channel() { return *objects.back().objectConn; }

  // Declared before the objects, so that their connections close before the host is torn down.
  HostedObjectPlatform host{kFullComponent};
  std::vector<peer::ObjectPeer> objects;
};

// All requests go over one channel without a pause, so an answer too many or too few shifts every
// later comparison and cannot go unnoticed.
TEST_F(MalformedRequestTest, ThousandInARowAreEachAnsweredAndTheObjectServesOn) {
  const std::vector<Malformed> rows = MalformedRequests();
  // The kind the host is expected to remember. It outlives a request that succeeds and is cleared
  // by the next error message: the nesting row that is answered sets kind 1, so the row after it,
  // an unknown type that sets none, expects "error_num" 1 and not 3.
  int kind = 0;
  // Counts the rows that reach the component. The one such row runs in each of the 13 full passes
  // and in the last partial one, 14 times in all; the closing call below makes it 15 Invoke lines.
  std::size_t calls = 0;
  for (int i = 0; i < kMalformedInARow; ++i) {
    const Malformed& row = rows[static_cast<std::size_t>(i) % rows.size()];
    SCOPED_TRACE("request " + std::to_string(i) + ": " + row.name);
    // All bodies are written before anything is read, since a chunk sequence is answered once,
    // after its last frame.
    for (const Bytes& body : row.bodies) ASSERT_TRUE(Channel().WriteFrame(body));
    if (row.kind != 0) kind = row.kind;
    // Nothing is read here. Should the host answer after all, the next row would read that answer
    // and fail on it.
    if (row.answer == Answer::kNothing) continue;
    const std::optional<Message> answer = Channel().ReadMessage();
    ASSERT_TRUE(answer);
    if (row.answer == Answer::kReply) {
      ++calls;
      EXPECT_EQ(*answer, row.reply);
      // Leaves kind as it is, because a reply does not clear it.
      continue;
    }
    // With no kind set, the host puts the object's id into "error_num"; that is why the id has to
    // differ from the kinds 1 and 2.
    const Message expected = {{"cls_id", kObjectId},
                              {"error_descr", row.description},
                              {"error_num", kind != 0 ? kind : kObjectId},
                              {"type", 11}};
    // Reset only after the expected message has been built from it.
    kind = 0;
    if (row.description.empty()) {
      ASSERT_TRUE(answer->contains("error_descr"));
      EXPECT_TRUE(answer->at("error_descr").is_string());
      EXPECT_FALSE(answer->at("error_descr").get<std::string>().empty());
      // The wording belongs to the JSON library, so it is blanked in a copy and the remaining
      // members are compared. The expected text is empty in these rows as well.
      Message rest = *answer;
      rest["error_descr"] = "";
      EXPECT_EQ(rest, expected);
    } else {
      EXPECT_EQ(*answer, expected);
    }
  }

  // A regular call after all the failures: the first parameter comes back doubled, from 5 to 10,
  // and the second one unchanged.
  EXPECT_EQ(HostedObjectPlatform::Ask(objects.back(), Call(main_class::kDoubleFirst, {5, "a"})),
            Message::parse(R"({"cls_id": 3, "hasRetVal": true, "metNumber": 1,
                               "params": [10, "a"], "result": true, "retVal": 7, "type": 3})"));
  EXPECT_EQ(HostedObjectPlatform::Ask(objects.back(), {{"type", 4}}), objects.back().description);
  // No answer may be left over, not even a late one to the last request.
  EXPECT_TRUE(Channel().ExpectNoFrame(kNoReplyWait));
  // The component saw only the well-formed calls.
  EXPECT_EQ(host.CountLogLines("Invoke"), calls + 1);
  EXPECT_EQ(host.Count(), kObjectId);
}

// Frames whose body does not decode as one message: the object ends (its channels close and
// its component is released) and nothing else does.
struct Undecodable {
  const char* name;
  // The last body is the one that ends the object; a body before it only opens a chunk sequence.
  std::vector<Bytes> bodies;
};

TEST_F(MalformedRequestTest, UndecodableFrameEndsOnlyItsObject) {
  // The byte 0xA1 opens a map of one pair and 0xA2 one of two. In "text longer than its frame" the
  // head 0x7A announces 2^32 - 1 bytes, of which none follow. The 1024 nested arrays and the map
  // around them make 1025 levels, one more than the row that the other test expects to be
  // answered. In the chunk rows the first frame announces two pieces, and what comes next is not
  // the second.
  const std::vector<Undecodable> frames = {
      {"lone break byte", {{0xFF}}},
      {"map cut off inside its frame", {Join({{0xA1}, CborText("type")})}},
      {"trailing byte after the map", {Join({Body({{"type", 99}}), {0x00}})}},
      {"simple value 16", {Join({{0xA1}, CborText("type"), {0xF0}})}},
      {"two-byte simple value", {Join({{0xA1}, CborText("type"), {0xF8, 0x20}})}},
      {"invalid UTF-8 in a method name",
       {Join({{0xA2},
              CborText("method"),
              {0x65, 'E', 'c', 'h', 'o', 0xFF},
              CborText("type"),
              {0x18, 26}})}},
      {"invalid UTF-8 in a parameter",
       {ParamsCall(main_class::kEcho, {0x81, 0x63, 'a', 'b', 0xFE})}},
      {"overlong UTF-8 in a parameter", {ParamsCall(main_class::kEcho, {0x81, 0x62, 0xC0, 0xAF})}},
      {"UTF-8 cut off in a parameter", {ParamsCall(main_class::kEcho, {0x81, 0x62, 0xE2, 0x82})}},
      {"encoded surrogate in a parameter",
       {ParamsCall(main_class::kEcho, {0x81, 0x63, 0xED, 0xA0, 0x80})}},
      {"reserved additional information", {Join({{0xA1}, CborText("type"), {0x1C}})}},
      {"text longer than its frame",
       {Join({{0xA1}, CborText("type"), {0x7A, 0xFF, 0xFF, 0xFF, 0xFF}})}},
      {"nesting beyond the limit", {NestedParamsCall(main_class::kEcho, 1024)}},
      {"empty frame", {Bytes()}},
      {"chunk sequence broken by another message", {Body(Chunk(2, 1, "{")), Body({{"type", 99}})}},
      {"chunk sequence broken by an undecodable frame", {Body(Chunk(2, 1, "{")), {0xFF}}},
  };
  for (const Undecodable& frame : frames) {
    SCOPED_TRACE(frame.name);
    // A fourth object for each row, kept out of the fixture's list because it will not survive.
    peer::ObjectPeer object = host.Create("Main");
    ASSERT_TRUE(object.callbackConn);
    ASSERT_EQ(host.Count(), kObjectId + 1);
    // The log keeps growing over the rows, so the count is taken before the frames are sent and
    // has to rise by exactly one.
    const std::size_t released = host.CountLogLines("DestroyObject");
    for (const Bytes& body : frame.bodies) ASSERT_TRUE(object.objectConn->WriteFrame(body));
    EXPECT_TRUE(object.objectConn->WaitClosed());
    EXPECT_TRUE(object.callbackConn->WaitClosed());
    // Both channels are closed by now, so no waiting is needed. An unread frame here would mean
    // that the host had sent an answer before it closed.
    EXPECT_TRUE(object.objectConn->ExpectNoFrame(peer::Duration::zero()));
    EXPECT_TRUE(host.WaitForCount(kObjectId));
    EXPECT_EQ(host.CountLogLines("DestroyObject"), released + 1);
  }
  // Has to stand before the loop below, whose calls do reach the component.
  EXPECT_EQ(host.CountLogLines("Invoke"), 0u);
  // The objects before them serve on.
  for (peer::ObjectPeer& object : objects) {
    const std::optional<Message> reply =
        HostedObjectPlatform::Ask(object, Call(main_class::kNoParams));
    ASSERT_TRUE(reply);
    // The result of kNoParams. It shows that the call ran in the component and was not merely
    // answered.
    EXPECT_EQ(reply->at("retVal"), 42);
  }
}

}  // namespace
}  // namespace reliability
