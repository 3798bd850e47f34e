#include "transport/msg_read_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "orb/io/testing/socket_deadline.h"
#include "orb/io/unique_fd.h"
#include "transport/reply_spin.h"
#include "transport/testing/transport_test_support.h"
#include "values/cbor_codec.h"
#include "values/gather_buffer.h"
#include "values/message.h"

namespace transport {
namespace {

using ::orb::UniqueFd;
using ::orb::testing::SetDeadline;
using ::transport::testing::Concat;
using ::transport::testing::FileLines;
using ::transport::testing::Frame;
using ::transport::testing::FrameOf;
using ::transport::testing::LengthPrefix;
using ::transport::testing::NothingPending;
using ::transport::testing::ReadBytes;
using ::transport::testing::TempPath;
using ::transport::testing::WriteAll;
using values::Bytes;
using values::Message;

Message Json(const std::string& text) { return values::ParseJsonText(text); }

// Stands in the expected trace for one line of the JSON library's own error text.
constexpr char kLibraryText[] = "<library error text>";

// A value nested `depth` arrays deep.
Message Nested(int depth) {
  // Built from the inside out: each pass moves the value so far into a new one-element array, so
  // no level is copied again. Nested(2) goes from 1 to [1] to [[1]].
  Message value = 1;
  for (int i = 0; i < depth; ++i) {
    Message array = Message::array();
    array.push_back(std::move(value));
    value = std::move(array);
  }
  return value;
}

Bytes PatternBytes(std::size_t size) {
  Bytes bytes(size);
  // The cast keeps the low 8 bits, so the bytes start 0, 131, 6. The i / 251 term keeps the
  // pattern from repeating every 256 bytes: byte 256 is 1 where byte 0 is 0, so data displaced by
  // a whole block still compares unequal.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
  return bytes;
}

// `channel` holds one end of a stream socketpair, the test the other end (`peer`); a blocked
// call on either end fails after the deadline. Every test traces into a file of its own.
class MsgReadWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host ignores SIGPIPE; a write to a gone peer then fails with EPIPE.
    previousPipe = ::signal(SIGPIPE, SIG_IGN);
    // A failed assertion inside Reopen returns only from Reopen, but googletest skips the test
    // body once SetUp has recorded a fatal failure.
    Reopen();
  }
  // The signal disposition belongs to the whole process, so it is put back for whatever test runs
  // next in the same binary.
  void TearDown() override { ::signal(SIGPIPE, previousPipe); }

  // A fresh socketpair and an empty trace, for each row of a table.
  void Reopen() {
    // Both numbers get an owner before the next assertion can return early, so a failure there
    // leaks no descriptor. The raw values stay usable for SetDeadline because the owners keep them
    // open.
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    channel.AdoptDescriptor(UniqueFd(ends[0]));
    peer.Reset(ends[1]);
    ASSERT_TRUE(SetDeadline(ends[0]));
    ASSERT_TRUE(SetDeadline(ends[1]));
    channel.OpenTrace(tracePath.path);
    ASSERT_TRUE(channel.TraceOpen());
  }

  // Runs on the test's own thread, often with nobody reading yet, so the bytes must fit the socket
  // buffer or the write stalls until the deadline. Tests with large bodies write from a second
  // thread instead.
  void Send(const Bytes& bytes) { ASSERT_TRUE(WriteAll(peer.Get(), bytes)); }

  // The trace so far; a line that is `kLibraryText` in `expected` matches any text that is not
  // a message dump.
  void ExpectTrace(const std::vector<std::string>& expected) {
    const std::vector<std::string> lines = FileLines(tracePath.path);
    // The count is a fatal check because the loop indexes both vectors with the same i.
    ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (expected[i] == kLibraryText) {
        // The message dumps expected here are maps and start with '{', so this tells an error line
        // from a dump without fixing the library's wording.
        EXPECT_FALSE(lines[i].empty() || lines[i][0] == '{') << "line " << i << ": " << lines[i];
      } else {
        EXPECT_EQ(lines[i], expected[i]) << "line " << i;
      }
    }
  }

  // Declared before the channel and therefore destroyed after it, since members go in reverse
  // order.
  TempPath tracePath;
  // The id is part of the socket name that Connect builds; these tests adopt a descriptor instead,
  // so its value does not matter here.
  MsgReadWriter channel{1};
  UniqueFd peer;
  sighandler_t previousPipe = SIG_DFL;
};

TEST_F(MsgReadWriterTest, InitReplyGoesOutAsItsNineteenBytes) {
  EXPECT_EQ(channel.Write(Json(R"({"type": 1, "result": true})")), 15u);
  // The length 15 comes first in little-endian order. The body is A2 (map of two), 66 and six
  // letters, F5 (true), 64 and four letters, 01: 1 + 7 + 1 + 5 + 1 = 15 bytes. "result" precedes
  // "type" although the source text has them the other way round, because the keys go out sorted.
  const Bytes expected = {0x0F, 0x00, 0x00, 0x00, 0xA2, 0x66, 0x72, 0x65, 0x73, 0x75,
                          0x6C, 0x74, 0xF5, 0x64, 0x74, 0x79, 0x70, 0x65, 0x01};
  EXPECT_EQ(ReadBytes(peer.Get(), expected.size()), expected);
  EXPECT_TRUE(NothingPending(peer.Get()));
  ExpectTrace({R"({"result":true,"type":1})"});
}

TEST_F(MsgReadWriterTest, MessageTravelsBothWaysAsLengthAndCborBody) {
  const Message message = Json(R"({"type": 3, "retVal": {"zeta": [1, -2, 2.5], "alpha": null},
                                   "result": "\u00e9t\u00e9"})");
  // The returned count leaves out the prefix, so it is both the value the prefix must hold and the
  // number of bytes still to read after it.
  const std::uint32_t written = channel.Write(message);
  const Bytes prefix = ReadBytes(peer.Get(), 4);
  ASSERT_EQ(prefix, LengthPrefix(written));
  const Bytes body = ReadBytes(peer.Get(), written);
  EXPECT_EQ(body, values::EncodeCbor(message));
  EXPECT_EQ(values::DecodeCbor(body.data(), body.size()), message);

  Send(Frame(body));
  Message received;
  EXPECT_EQ(channel.Read(received), written);
  EXPECT_EQ(received, message);
  // The dump has sorted keys at every level and writes the escaped letters as plain UTF-8. It
  // appears twice, once for Write and once for Read.
  const std::string dump = R"({"result":"été","retVal":{"alpha":null,"zeta":[1,-2,2.5]},"type":3})";
  ExpectTrace({dump, dump});
}

TEST_F(MsgReadWriterTest, FramesThatArriveTogetherAreReadOneAtATime) {
  const Message first = Json(R"({"type": 2, "metNumber": 4})");
  const Message second = Json(R"({"type": 10})");
  // Everything is queued before the first Read, so a Read that took more than its own frame and
  // dropped the surplus would lose the next one. The four calls return 18, 7, 0 and 18.
  Send(Concat({FrameOf(first), FrameOf(second), LengthPrefix(0), FrameOf(first)}));
  Message message;
  EXPECT_EQ(channel.Read(message), values::EncodeCbor(first).size());
  EXPECT_EQ(message, first);
  EXPECT_EQ(channel.Read(message), values::EncodeCbor(second).size());
  EXPECT_EQ(message, second);
  // The empty frame delivers nothing and traces nothing; the stream stays in step.
  EXPECT_EQ(channel.Read(message), 0u);
  EXPECT_EQ(channel.Read(message), values::EncodeCbor(first).size());
  EXPECT_EQ(message, first);
  ExpectTrace({R"({"metNumber":4,"type":2})", R"({"type":10})", R"({"metNumber":4,"type":2})"});
}

TEST_F(MsgReadWriterTest, LazyPeerWritingOneByteAtATime) {
  const Message message = Json(R"({"type": 6, "propNumber": 1, "value": "slow"})");
  const Bytes frames = Concat({FrameOf(message), FrameOf(Json(R"({"type": 10})"))});
  // Even the 4-byte length arrives in pieces, so Read has to keep collecting until the prefix and
  // then the body are complete.
  std::thread lazy([&] {
    for (std::uint8_t byte : frames) {
      if (!WriteAll(peer.Get(), {byte})) return;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  // The checks up to join are EXPECT, not ASSERT: returning early would destroy a thread that is
  // still joinable, which terminates the process.
  Message received;
  EXPECT_EQ(channel.Read(received), values::EncodeCbor(message).size());
  EXPECT_EQ(received, message);
  EXPECT_GT(channel.Read(received), 0u);
  EXPECT_EQ(received, Json(R"({"type": 10})"));
  lazy.join();
}

TEST_F(MsgReadWriterTest, LargeBodiesArriveWholeInBothDirections) {
  channel.OpenTrace("");  // keep megabytes of dump out of the trace file
  Message big = Json(R"({"type": 9})");
  big["value"] = values::ByteString(PatternBytes(3 * 1024 * 1024 + 17));
  const Message small = Json(R"({"type": 10})");
  const Bytes frames = Concat({FrameOf(big), FrameOf(small)});
  // The second large body lands in the memory the first one left.
  const Bytes incoming = Concat({frames, FrameOf(big)});

  std::thread writer([&] {
    // Uneven pieces, so that reads end anywhere inside the frames.
    for (std::size_t at = 0; at < incoming.size(); at += 4099) {
      const std::size_t end = std::min(incoming.size(), at + 4099);
      if (!WriteAll(peer.Get(), Bytes(incoming.begin() + at, incoming.begin() + end))) return;
    }
  });
  Message received;
  // Takes the small frame and the big frame's own prefix off the total, leaving the big body. The
  // small body is 7 bytes, so 11 go for its frame and 4 for the prefix.
  EXPECT_EQ(channel.Read(received), frames.size() - FrameOf(small).size() - 4);
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of both values.
  EXPECT_TRUE(received == big);
  EXPECT_GT(channel.Read(received), 0u);
  EXPECT_EQ(received, small);
  received = Message();
  EXPECT_EQ(channel.Read(received), frames.size() - FrameOf(small).size() - 4);
  EXPECT_TRUE(received == big);
  writer.join();

  Bytes echoed;
  // The peer must drain while the channel writes: the body is far larger than the socket buffer,
  // so without this thread Write would block until the deadline. The reader is joined before
  // echoed is looked at.
  std::thread reader([&] { echoed = ReadBytes(peer.Get(), frames.size()); });
  EXPECT_EQ(channel.Write(big), frames.size() - FrameOf(small).size() - 4);
  EXPECT_EQ(channel.Write(small), values::EncodeCbor(small).size());
  reader.join();
  EXPECT_TRUE(echoed == frames);
}

TEST_F(MsgReadWriterTest, WriteFrameAndReadFrameMoveRawBodies) {
  for (std::size_t size :
       {std::size_t{0}, std::size_t{3}, std::size_t{64 * 1024}, std::size_t{200 * 1024}}) {
    SCOPED_TRACE(size);
    // For size 0 the pointer handed to WriteFrame may be null. The call returns 0, yet the peer
    // still receives a prefix of four zero bytes, so here 0 does not mean failure.
    const Bytes body = PatternBytes(size);
    Bytes echoed;
    std::thread reader([&] { echoed = ReadBytes(peer.Get(), size + 4); });
    EXPECT_EQ(channel.WriteFrame(body.data(), body.size()), size);
    reader.join();
    EXPECT_TRUE(echoed == Frame(body));

    std::thread writer([&] { WriteAll(peer.Get(), Frame(body)); });
    // Starts with stale bytes, so ReadFrame has to replace the contents and size: with an empty
    // body the buffer must end up empty, not keep 1, 2, 3.
    Bytes buffer = {1, 2, 3};
    EXPECT_EQ(channel.ReadFrame(buffer), size);
    writer.join();
    EXPECT_TRUE(buffer == body);
  }
  ExpectTrace({});
}

// A pinned frame keeps its bytes while the channel reads on, as when a component's call-backs
// read their answers during the call; Read of the frame then decodes it and traces it.
TEST_F(MsgReadWriterTest, PinnedFrameStaysInPlaceWhileLaterFramesAreRead) {
  const Message request = Json(R"({"type": 2, "metNumber": 1, "params": ["first"]})");
  const Message answer = Json(R"({"type": 78, "result": "answer"})");
  const Bytes large = PatternBytes(100 * 1024);
  Send(Concat({FrameOf(request), FrameOf(answer), Frame(large)}));
  MsgReadWriter::PinnedFrame frame;
  ASSERT_EQ(channel.ReadPinned(frame), values::EncodeCbor(request).size());
  const Bytes pinned(frame.Data(), frame.Data() + frame.Size());
  EXPECT_EQ(pinned, values::EncodeCbor(request));
  Message received;
  EXPECT_EQ(channel.Read(received), values::EncodeCbor(answer).size());
  EXPECT_EQ(received, answer);
  Bytes raw;
  EXPECT_EQ(channel.ReadFrame(raw), large.size());
  EXPECT_EQ(Bytes(frame.Data(), frame.Data() + frame.Size()), pinned);
  // The request is traced when it is read as a message, after the answer read meanwhile.
  Message decoded;
  EXPECT_EQ(channel.Read(frame, decoded), pinned.size());
  EXPECT_EQ(decoded, request);
  EXPECT_EQ(frame.Size(), 0u);
  ExpectTrace({values::DumpCompact(answer), values::DumpCompact(request)});
}

// The bytes waiting to be read on the socket `fd`.
int Queued(int fd) {
  int count = -1;
  return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// After a frame was written the next read first looks for what has already arrived (the spin),
// and what it finds stays on the socket until the next frame goes out: the platform gets its send
// space back after the answer, not while the answer is made. Frames of every size, arriving in
// pieces, still come whole and in order, and nothing read is left on the socket.
TEST_F(MsgReadWriterTest, RequestsFoundAfterAReplyLeaveTheSocketWithTheNextFrameWritten) {
  const Message reply = Json(R"({"type": 3, "result": true})");
  const Message small = Json(R"({"type": 2, "metNumber": 1})");
  Message large = Json(R"({"type": 2})");
  large["value"] = values::ByteString(PatternBytes(300 * 1024 + 5));
  // A request already there when the spin (of a channel that has not learnt to rest yet) looks
  // is served from where it lies.
  ASSERT_GT(channel.Write(reply), 0u);
  Send(FrameOf(small));
  Message found;
  ASSERT_GT(channel.Read(found), 0u);
  EXPECT_EQ(found, small);
  EXPECT_EQ(Queued(channel.Descriptor()), static_cast<int>(FrameOf(small).size()));
  ASSERT_GT(channel.Write(reply), 0u);
  EXPECT_EQ(Queued(channel.Descriptor()), 0);

  const std::vector<std::vector<Message>> cases = {
      {small}, {small, small, small}, {large}, {small, large, small}, {large, small, large}};
  for (const std::vector<Message>& frames : cases) {
    Reopen();
    channel.OpenTrace("");
    Bytes incoming;
    for (const Message& frame : frames) incoming = Concat({incoming, FrameOf(frame)});
    ASSERT_GT(channel.Write(reply), 0u);
    std::thread writer([&] {
      for (std::size_t at = 0; at < incoming.size(); at += 4099) {
        const std::size_t end = std::min(incoming.size(), at + 4099);
        if (!WriteAll(peer.Get(), Bytes(incoming.begin() + at, incoming.begin() + end))) return;
      }
    });
    // The spin is short: the first bytes are there before the first read.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Queued(channel.Descriptor()) <= 0 && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::yield();
    }
    // Each request answered before the next is read, as the platform calls.
    for (const Message& expected : frames) {
      Message received;
      ASSERT_GT(channel.Read(received), 0u);
      EXPECT_TRUE(received == expected);
      ASSERT_GT(channel.Write(reply), 0u);
    }
    writer.join();
    EXPECT_EQ(Queued(channel.Descriptor()), 0) << frames.size() << " frames";
  }
}

// A frame served without being read as a message gets the trace line Read would write, and a
// gathered frame that asks for it the line Write would write.
TEST_F(MsgReadWriterTest, BodiesServedWithoutMessagesAreTracedAsMessages) {
  const Message request = Json(R"({"type": 2, "metNumber": 0, "params": [1, "x"]})");
  const Bytes body = values::EncodeCbor(request);
  channel.TraceBody(body.data(), body.size());
  const Bytes large = PatternBytes(values::GatherBuffer::kExternalSize);
  const Message reply{{"retVal", values::ByteString(large)}, {"type", 3}};
  const Bytes replyBody = values::EncodeCbor(reply);
  // The reply's byte string goes out from where it lies, as a piece of its own.
  const std::size_t tailSize = 6;  // "type": 3
  const std::size_t headSize = replyBody.size() - large.size() - tailSize;
  values::GatherBuffer frame;
  const std::uint8_t prefix[MsgReadWriter::kLengthPrefixSize] = {};
  frame.Append(prefix, sizeof prefix);
  frame.Append(replyBody.data(), headSize);
  frame.AppendInPlace(large.data(), large.size());
  frame.Append(replyBody.data() + headSize + large.size(), tailSize);
  EXPECT_EQ(channel.WriteEncoded(frame, nullptr, true), replyBody.size());
  EXPECT_EQ(ReadBytes(peer.Get(), MsgReadWriter::kLengthPrefixSize + replyBody.size()),
            FrameOf(reply));
  ExpectTrace({values::DumpCompact(request), values::DumpCompact(reply)});
}

TEST_F(MsgReadWriterTest, EncodedFrameGoesOutWholeWithItsLengthAndUntraced) {
  const Message message = Json(R"({"type": 13, "params": ["a", "b", "c"]})");
  // The caller leaves room for the prefix at the front and appends the body behind it. The 0xEE
  // filler must be gone from what the peer reads, which shows that WriteEncoded put the length
  // there.
  Bytes frame(MsgReadWriter::kLengthPrefixSize, 0xEE);
  values::EncodeCborAppend(message, frame);
  EXPECT_EQ(channel.WriteEncoded(frame), values::EncodeCbor(message).size());
  EXPECT_EQ(ReadBytes(peer.Get(), frame.size()), FrameOf(message));
  // One byte too short to hold even the prefix: the call returns 0, sends nothing and leaves the
  // only trace line of this test.
  Bytes cut(MsgReadWriter::kLengthPrefixSize - 1, 0);
  EXPECT_EQ(channel.WriteEncoded(cut), 0u);
  EXPECT_TRUE(NothingPending(peer.Get()));
  ExpectTrace({kLibraryText});
}

TEST_F(MsgReadWriterTest, UnencodableMessageIsNotSentAndTheNextOneIs) {
  Message deep = Json(R"({"type": 3})");
  // Too deep for the encoder. The failure has to come before any byte is sent, since a stray
  // prefix would put the peer out of step; the peer's first bytes below must therefore be the next
  // message's frame.
  deep["result"] = Nested(1025);
  EXPECT_EQ(channel.Write(deep), 0u);
  const Message next = Json(R"({"type": 12})");
  EXPECT_EQ(channel.Write(next), values::EncodeCbor(next).size());
  const Bytes frame = FrameOf(next);
  EXPECT_EQ(ReadBytes(peer.Get(), frame.size()), frame);
  EXPECT_TRUE(NothingPending(peer.Get()));
  ExpectTrace({kLibraryText, R"({"type":12})"});
}

TEST_F(MsgReadWriterTest, WritingToAGonePeerFailsQuietlyWithATraceLine) {
  peer.Reset();
  EXPECT_EQ(channel.Write(Json(R"({"type": 1})")), 0u);
  const Bytes large = PatternBytes(100 * 1024);
  EXPECT_EQ(channel.WriteFrame(large.data(), large.size()), 0u);
  channel.Close();
  EXPECT_EQ(channel.Descriptor(), -1);
  EXPECT_EQ(channel.Write(Json(R"({"type": 1})")), 0u);
  Message message;
  EXPECT_EQ(channel.Read(message), 0u);
  // Write traces its message before it tries to send, so the dump shows up even when sending
  // fails. WriteFrame adds only the error line, and Read on the closed channel adds nothing.
  ExpectTrace({R"({"type":1})", "Parthner channel not open.", "Parthner channel not open.",
               R"({"type":1})", "Parthner channel not open."});
}

// What arrives before the peer ends its side, and how Read reports it.
struct ReadCase {
  const char* name;
  Bytes sent;
  // Ends the peer with data of ours still unread, so that the next read fails (ECONNRESET)
  // instead of seeing the end of the stream.
  bool reset = false;
  // A whole frame that follows and must still be read, showing the stream stayed in step.
  bool thenNext = false;
  // The exact lines expected, including that of the following frame when there is one; empty when
  // the failure leaves no trace.
  std::vector<std::string> trace;
};

// 0x81 opens an array of one element and 0x01 is the integer 1, so DeepBody(2) is 81 81 01, that
// is [[1]]. Written by hand because the encoder refuses such depths.
Bytes DeepBody(int depth) {
  Bytes body(static_cast<std::size_t>(depth), 0x81);
  body.push_back(0x01);
  return body;
}

// The map {"type": 0} when zero bytes fill the part that did not arrive.
const Bytes kTypeMapCut = {0xA1, 0x64, 0x74, 0x79, 0x70, 0x65};

TEST_F(MsgReadWriterTest, ReadFailuresDeliverNoMessage) {
  const std::vector<ReadCase> cases = {
      {"stream ends before a frame", {}, false, false, {"stdin closed"}},
      {"stream ends inside the length",
       {0x07, 0x00},
       false,
       false,
       {"Parthner channel is closed."}},
      {"stream ends after the length",
       LengthPrefix(7),
       false,
       false,
       {"Parthner channel is closed."}},
      {"stream ends inside the body",
       Concat({LengthPrefix(7), kTypeMapCut}),
       false,
       false,
       {"Parthner channel is closed."}},
      {"announced length far beyond what arrives",
       Concat({LengthPrefix(0xFFFFFFFF), {0xA1}}),
       false,
       false,
       {"Parthner channel is closed."}},
      {"read fails before a frame", {}, true, false, {}},
      {"read fails inside the body", Concat({LengthPrefix(7), kTypeMapCut}), true, false, {}},
      {"frame of length 0", LengthPrefix(0), false, true, {R"({"type":10})"}},
      {"body is not CBOR", Frame({0xFF}), false, true, {kLibraryText, R"({"type":10})"}},
      {"body nested 5000 deep",
       Frame(DeepBody(5000)),
       false,
       true,
       {kLibraryText, R"({"type":10})"}},
  };
  for (const ReadCase& row : cases) {
    SCOPED_TRACE(row.name);
    Reopen();
    if (row.reset) {
      // Must happen before the peer closes: these bytes stay unread on its side and turn the close
      // into a reset. The 6 is the body length without the prefix.
      ASSERT_EQ(channel.WriteFrame(kTypeMapCut.data(), kTypeMapCut.size()), 6u);
    }
    Send(row.sent);
    if (row.thenNext) Send(FrameOf(Json(R"({"type": 10})")));
    // Bytes already queued can still be read after an ordinary close; the end of the stream shows
    // only behind them.
    peer.Reset();

    // A recognisable value that must survive the failed Read, showing that a message is not
    // touched unless one is delivered.
    Message message = Json(R"({"type": 77})");
    EXPECT_EQ(channel.Read(message), 0u);
    EXPECT_EQ(message, Json(R"({"type": 77})"));
    if (row.thenNext) {
      EXPECT_GT(channel.Read(message), 0u);
      EXPECT_EQ(message, Json(R"({"type": 10})"));
    }
    ExpectTrace(row.trace);
  }
}

// Faults of the message rather than of the transport leave Read as exceptions, untraced.
TEST_F(MsgReadWriterTest, MalformedMessagesThrow) {
  const struct {
    const char* name;
    Bytes sent;
  } cases[] = {
      {"body is not a map", FrameOf(Json("[1, 2]"))},
      {"no type", FrameOf(Json(R"({"kind": 1})"))},
      {"type is not an integer", FrameOf(Json(R"({"type": "chunk"})"))},
      {"chunk without num", FrameOf(Json(R"({"type": 39, "count": 2, "chunk": "{"})"))},
      {"chunk without chunk", FrameOf(Json(R"({"type": 39, "count": 1, "num": 1})"))},
      {"later chunk without num",
       Concat({FrameOf(Json(R"({"type": 39, "count": 2, "num": 1, "chunk": "{"})")),
               FrameOf(Json(R"({"type": 39, "count": 2, "chunk": "}"})"))})},
      {"joined text is not JSON",
       FrameOf(Json(R"({"type": 39, "count": 1, "num": 1, "chunk": "{\"type\":"})"))},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Reopen();
    // The peer stays open, so the exception has to come from the content and not from the end of
    // the stream. The new socketpair of the next row discards anything left unread.
    Send(row.sent);
    Message message;
    EXPECT_THROW(channel.Read(message), values::conversion_error);
    ExpectTrace({});
  }
}

// The piece is a Message rather than a string so that a row can send a number as its chunk.
// Neither count nor num is checked, which lets rows build odd numberings.
Bytes Chunk(std::uint32_t count, std::uint32_t num, const Message& chunk) {
  Message frame = Json(R"({"type": 39})");
  frame["count"] = count;
  frame["num"] = num;
  frame["chunk"] = chunk;
  return FrameOf(frame);
}

// The frames a platform sends, all of which Read must take.
struct ChunkCase {
  const char* name;
  std::vector<Bytes> frames;
  // The compact text of the reassembled message; empty when Read delivers nothing.
  std::string expected;
  std::vector<std::string> trace;
  // Without it the peer ends the stream right after the frames.
  bool sentinel = true;
};

TEST_F(MsgReadWriterTest, ChunkSequences) {
  // Together the rows fix when a sequence ends: at the chunk whose num is the count given by the
  // first chunk. Counts in later chunks are ignored, and so is how many pieces came: 0 1 2 3 with
  // count 3 takes four frames. Text is joined as it arrives, so the pieces {"type": and 1 and 2}
  // give type 12.
  const std::vector<ChunkCase> cases = {
      {"count 3 numbered 1 2 3",
       {Chunk(3, 1, R"({"type":2,)"), Chunk(3, 2, R"("params":[1,)"), Chunk(3, 3, R"("x"]})")},
       R"({"params":[1,"x"],"type":2})",
       {R"({"params":[1,"x"],"type":2})"}},
      {"count 1 num 1 is a whole sequence",
       {Chunk(1, 1, R"({"type":10})")},
       R"({"type":10})",
       {R"({"type":10})"}},
      {"numbering 0 1 2 runs past its count",
       {Chunk(3, 0, R"({"type":2,)"), Chunk(3, 1, R"("a":)"), Chunk(3, 2, "1"),
        Chunk(3, 3, R"(,"b":2})")},
       R"({"a":1,"b":2,"type":2})",
       {R"({"a":1,"b":2,"type":2})"}},
      {"a larger later count does not extend the sequence",
       {Chunk(2, 1, R"({"type":)"), Chunk(9, 2, "7}")},
       R"({"type":7})",
       {R"({"type":7})"}},
      {"a smaller later count does not end it early",
       {Chunk(3, 1, R"({"type":)"), Chunk(1, 2, "8"), Chunk(1, 3, "}")},
       R"({"type":8})",
       {R"({"type":8})"}},
      {"pieces join in arrival order, not by num",
       {Chunk(4, 1, R"({"type":)"), Chunk(4, 3, "5,"), Chunk(4, 2, R"("b":1)"), Chunk(4, 4, "}")},
       R"({"b":1,"type":5})",
       {R"({"b":1,"type":5})"}},
      {"a chunk that is not text takes part as its JSON text",
       {Chunk(3, 1, R"({"type":)"), Chunk(3, 2, 1), Chunk(3, 3, "2}")},
       R"({"type":12})",
       {R"({"type":12})"}},
      {"comments in the joined text are tolerated",
       {Chunk(2, 1, R"({"type":/* note */)"), Chunk(2, 2, "4}")},
       R"({"type":4})",
       {R"({"type":4})"}},
      {"interrupted by another type",
       {Chunk(2, 1, R"({"type":)"), FrameOf(Json(R"({"type": 10})"))},
       "",
       {"Invalid action read."}},
      {"next frame is not CBOR", {Chunk(2, 1, R"({"type":)"), Frame({0xFF})}, "", {kLibraryText}},
      {"stream ends inside the sequence",
       {Chunk(2, 1, R"({"type":)")},
       "",
       {"stdin closed", "Invalid channel chunk read."},
       false},
      {"frame cut inside the sequence",
       {Chunk(2, 1, R"({"type":)"), Concat({LengthPrefix(20), {0xA1}})},
       "",
       {"Parthner channel is closed.", "Invalid channel chunk read."},
       false},
  };
  for (const ChunkCase& row : cases) {
    SCOPED_TRACE(row.name);
    Reopen();
    for (const Bytes& frame : row.frames) Send(frame);
    if (row.sentinel) Send(FrameOf(Json(R"({"type": 99})")));
    peer.Reset();

    Message message;
    const std::uint32_t result = channel.Read(message);
    if (row.expected.empty()) {
      EXPECT_EQ(result, 0u);
      // Cleared for each frame: an empty map, or what the interrupting frame held.
      EXPECT_TRUE(message.is_object()) << message.dump();
    } else {
      // Read returns the body length of the last frame, not the length of the joined text. When
      // the last piece is 7} that is 29 bytes, although the joined text has 10.
      EXPECT_EQ(result, row.frames.back().size() - 4);
      EXPECT_EQ(message, Json(row.expected));
    }
    // Checked before the message behind the sequence is read, because that Read adds a line of its
    // own. Single chunks leave no dump, only the joined message does.
    ExpectTrace(row.trace);
    // The sequence took exactly its frames: the next message is the one behind them.
    if (row.sentinel) {
      // In the interrupted row the type 10 frame has been used up by the failed Read, so type 99
      // is next there too.
      EXPECT_GT(channel.Read(message), 0u);
      EXPECT_EQ(message, Json(R"({"type": 99})"));
    }
  }
}

struct LimitCase {
  const char* name;
  // Sent as chunks numbered from 1, with the number of pieces as their count, so the last piece
  // would complete the sequence.
  std::vector<std::string> pieces;
  bool delivered;
};

// A sequence that could go on for ever holds no more than the largest frame's worth of text.
TEST_F(MsgReadWriterTest, ChunkSequenceLongerThanTheLimitIsRefused) {
  // With the limit of 16 set below, the first row joins 8 + 6 + 2 = 16 bytes and passes, while the
  // second has 8 + 6 + 3 = 17 and is refused. In the third a single piece of 40 already exceeds
  // the limit.
  const LimitCase cases[] = {
      {"joined text at the limit", {R"({"type":)", "123456", "7}"}, true},
      {"one byte more", {R"({"type":)", "123456", "78}"}, false},
      {"a piece longer than the limit", {"x", std::string(40, ' ')}, false},
  };
  for (const LimitCase& row : cases) {
    SCOPED_TRACE(row.name);
    Reopen();
    // A small limit lets a few bytes reach the boundary instead of a sequence as large as the
    // largest frame.
    channel.LimitChunkedText(16);
    const auto count = static_cast<std::uint32_t>(row.pieces.size());
    for (std::uint32_t i = 0; i < count; ++i) Send(Chunk(count, i + 1, row.pieces[i]));
    peer.Reset();
    Message message;
    const std::uint32_t result = channel.Read(message);
    if (row.delivered) {
      EXPECT_GT(result, 0u);
      EXPECT_EQ(message, Json(R"({"type":1234567})"));
    } else {
      EXPECT_EQ(result, 0u);
      ExpectTrace({"Chunk sequence longer than the largest frame."});
    }
  }
}

}  // namespace
}  // namespace transport
