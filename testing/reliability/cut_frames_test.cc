// A request cut off at any byte, because the platform closed the object channel in the middle of
// it, is never acted upon: the component is not called, nothing is answered, the object ends.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fault_test_support.h"
#include "frame_bytes.h"
#include "peer/chunks.h"
#include "values/cbor_codec.h"

namespace reliability {
namespace {

using namespace testcomp;

// A call that the component logs as "InvokeProcedure 3 2 [...]" once it runs.
const Message kRequest = Call(main_class::kDescribeArgs, {"Grüße 😀",
                                                          {{"date",
                                                            {{"year", 2024},
                                                             {"month", 2},
                                                             {"day", 29},
                                                             {"hour", 23},
                                                             {"minute", 59},
                                                             {"second", 58}}}}});
constexpr char kActedUpon[] = "InvokeProcedure 3";

struct Stream {
  const char* name;
  Bytes bytes;
};

std::vector<Stream> Streams() {
  Bytes chunked;
  for (const Message& chunk : peer::ChunkFrames(kRequest.dump(), 3)) {
    const Bytes frame = Frame(values::EncodeCbor(chunk));
    chunked.insert(chunked.end(), frame.begin(), frame.end());
  }
  return {{"one frame", Frame(values::EncodeCbor(kRequest))}, {"three chunk frames", chunked}};
}

class CutFrameTest : public ::testing::Test {
 protected:
  // Opens an object, sends the first `length` bytes of `bytes`, closes the sending side and
  // waits until the host has closed the object channel. Returns how many frames came back;
  // nullopt when a step failed.
  std::optional<std::size_t> SendCut(const Bytes& bytes, std::size_t length) {
    peer::ObjectPeer object = host.Create("Main");
    if (!object.callbackConn) return std::nullopt;
    if (!object.objectConn->WriteRaw(std::span(bytes).first(length))) return std::nullopt;
    ::shutdown(object.objectConn->Fd(), SHUT_WR);
    if (!object.objectConn->WaitClosed()) return std::nullopt;
    std::size_t frames = 0;
    while (object.objectConn->ReadFrame(peer::Duration::zero())) ++frames;
    return frames;
  }

  HostedObjectPlatform host{kFullComponent};
};

TEST_F(CutFrameTest, CutAtEveryByteIsNeverActedUpon) {
  for (const Stream& stream : Streams()) {
    SCOPED_TRACE(stream.name);
    const std::size_t before = host.CountLogLines(kActedUpon);
    for (std::size_t length = 0; length < stream.bytes.size(); ++length) {
      SCOPED_TRACE("first " + std::to_string(length) + " of " +
                   std::to_string(stream.bytes.size()) + " bytes");
      EXPECT_EQ(SendCut(stream.bytes, length), 0u);
      EXPECT_EQ(host.CountLogLines(kActedUpon), before);
    }
    // The whole stream is acted upon, and answered, before the end of the channel ends the
    // object.
    EXPECT_EQ(SendCut(stream.bytes, stream.bytes.size()), 1u);
    EXPECT_EQ(host.CountLogLines(kActedUpon), before + 1);
    EXPECT_TRUE(host.WaitForCount(0));
  }
}

TEST_F(CutFrameTest, FrameShorterThanItsLengthIsNeverActedUpon) {
  // A length of 4 GiB - 1 ahead of a whole request: the host waits for bytes that never come.
  Bytes stream = Frame(values::EncodeCbor(kRequest));
  std::fill(stream.begin(), stream.begin() + 4, 0xFF);
  EXPECT_EQ(SendCut(stream, stream.size()), 0u);
  EXPECT_EQ(host.CountLogLines(kActedUpon), 0u);
  EXPECT_TRUE(host.WaitForCount(0));
  // The host goes on.
  peer::ObjectPeer object = host.Create("Main");
  ASSERT_TRUE(object.description);
  EXPECT_EQ(object.description->at("cls_id"), 2);
}

}  // namespace
}  // namespace reliability
