/*
 * Tests Connection over a real channel, with one end playing the host and the other the platform.
 * The fixture makes the pair; the tests then write on one end and read on the other, checking
 * exact bytes, frames in parts, chunk sequences and closing.
 */
#include "peer/connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>

#include "peer/chunks.h"
#include "peer/listener.h"
#include "peer/test_client.h"
#include "peer/unique_id.h"
#include "peer/wait_readable.h"
#include "values/cbor_codec.h"

namespace peer {
namespace {

using namespace std::chrono_literals;

// Exactly `size` bytes from `fd`, or fewer when the deadline passes or the stream ends.
values::Bytes ReadExactly(int fd, std::size_t size, Duration timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  values::Bytes bytes(size);
  std::size_t got = 0;
  // WaitReadable enforces the deadline for the loop as a whole, and a receive that fails is simply
  // tried again until then.
  while (got < size && WaitReadable(fd, deadline)) {
    const ssize_t n = ::recv(fd, bytes.data() + got, size - got, MSG_DONTWAIT);
    if (n == 0) break;
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// A real channel: `platform` is the accepted end, `host` the connecting one.
class ConnectionTest : public ::testing::Test {
 protected:
  // Connects first and accepts afterwards on the same thread. A failed assertion here keeps the
  // test body from running, so the tests may use both optionals unchecked.
  void SetUp() override {
    std::optional<Connection> client = testing::ConnectAsHost("ctl", listener.Id());
    ASSERT_TRUE(client);
    host.emplace(std::move(*client));
    std::optional<Connection> accepted = listener.Accept(5s);
    ASSERT_TRUE(accepted);
    platform.emplace(std::move(*accepted));
  }

  Listener listener{"ctl", UniqueId()};
  std::optional<Connection> platform;
  std::optional<Connection> host;
};

TEST_F(ConnectionTest, MessageGoesOutAsLittleEndianLengthAndCbor) {
  ASSERT_TRUE(platform->WriteMessage(values::Message{{"type", 1}, {"result", true}}));
  // The prefix 0F is 15 body bytes: A2 opens a map of two, then "result" with F5 (true) and "type"
  // with 01. The keys come out in this order although "type" is written first.
  const values::Bytes expected{0x0F, 0x00, 0x00, 0x00, 0xA2, 0x66, 0x72, 0x65, 0x73, 0x75,
                               0x6C, 0x74, 0xF5, 0x64, 0x74, 0x79, 0x70, 0x65, 0x01};
  EXPECT_EQ(ReadExactly(host->Fd(), expected.size(), 5s), expected);
  EXPECT_TRUE(host->ExpectNoFrame(20ms));
}

TEST_F(ConnectionTest, FrameArrivingInPartsIsDeliveredWhole) {
  const values::Message message{{"type", 35}};
  const values::Bytes body = values::EncodeCbor(message);
  values::Bytes frame{static_cast<std::uint8_t>(body.size()), 0, 0, 0};
  frame.insert(frame.end(), body.begin(), body.end());
  // The body is 8 bytes and the frame 12, so the cuts fall inside the length, right after it, one
  // byte before the end and at the end.
  const std::size_t cuts[] = {2, 4, frame.size() - 1, frame.size()};
  std::size_t sent = 0;
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    ASSERT_TRUE(platform->ExpectNoFrame(10ms));
    ASSERT_TRUE(host->WriteRaw(std::span(frame).subspan(sent, cut - sent)));
    sent = cut;
  }
  EXPECT_FALSE(platform->Closed());
  EXPECT_EQ(platform->ReadMessage(5s), message);
}

TEST_F(ConnectionTest, FramesRoundTripInOrder) {
  const values::Message message{{"type", 2}, {"params", {1, "two", 3.5}}};
  const values::Bytes notCbor{0xFF, 0x00, 0x7F};
  ASSERT_TRUE(host->WriteMessage(message));
  ASSERT_TRUE(host->WriteFrame(notCbor));
  // An empty body is still a frame: four zero bytes go out, and the read must give an empty
  // vector, not nullopt.
  ASSERT_TRUE(host->WriteFrame(values::Bytes{}));
  EXPECT_EQ(platform->ReadMessage(5s), message);
  EXPECT_EQ(platform->ReadFrame(5s), notCbor);
  EXPECT_EQ(platform->ReadFrame(5s), values::Bytes{});
}

TEST_F(ConnectionTest, ChunksGoOutAsTheirFrames) {
  const std::string text = R"({"type":35,"note":"cut in three"})";
  // Three pieces numbered from 0 that announce 7: WriteChunks must pass such a mismatch on
  // unchanged.
  ASSERT_TRUE(platform->WriteChunks(text, 3, 0, 7));
  for (const values::Message& frame : ChunkFrames(text, 3, 0, 7)) {
    EXPECT_EQ(host->ReadMessage(5s), frame);
  }
}

TEST_F(ConnectionTest, PeerClosingIsToldApartFromTimeOut) {
  EXPECT_FALSE(platform->ReadFrame(10ms));
  EXPECT_FALSE(platform->Closed());
  EXPECT_FALSE(platform->WaitClosed(10ms));

  const values::Message last{{"type", 12}};
  ASSERT_TRUE(host->WriteMessage(last));
  host->Close();
  // Waiting for the close also receives the last message, which must still be readable afterwards.
  EXPECT_TRUE(platform->WaitClosed(5s));
  EXPECT_TRUE(platform->Closed());
  EXPECT_EQ(platform->ReadMessage(5s), last);
  EXPECT_FALSE(platform->ReadMessage(5s));
  // A write to a closed peer fails instead of raising SIGPIPE.
  EXPECT_FALSE(platform->WriteRaw(values::Bytes(1 << 20, 0)));
}

TEST_F(ConnectionTest, CutFrameBeforeCloseIsNoFrame) {
  // Announces 16 body bytes but sends only one.
  ASSERT_TRUE(host->WriteRaw(values::Bytes{0x10, 0x00, 0x00, 0x00, 0xA1}));
  host->Close();
  EXPECT_FALSE(platform->ReadFrame(5s));
  EXPECT_TRUE(platform->Closed());
}

}  // namespace
}  // namespace peer
