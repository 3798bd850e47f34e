#include "peer/listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "orb/io/testing/send_buffer_limit.h"
#include "peer/test_client.h"
#include "peer/unique_id.h"

namespace peer {
namespace {

using namespace std::chrono_literals;

// The host connects with the whole 110-byte record; a listener must be bound the same way, and a
// client that passes only the name's own length lands on a different abstract name.
TEST(ListenerTest, ReachedOnlyThroughTheWholeAddressRecord) {
  const std::uint64_t probeId = UniqueId();
  const std::string text = std::to_string(probeId) + ".ctl.fifo";
  struct Case {
    const char* name;
    socklen_t length;
    bool reached;
  };
  const Case cases[] = {
      {"whole record", testing::kWholeRecord, true},
      {"name only", testing::NameOnlyLength(text), false},
      {"name and its terminating zero", testing::NameOnlyLength(text) + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t id = UniqueId();
    Listener listener("ctl", id);
    const bool connected = testing::ConnectAsHost("ctl", id, c.length).has_value();
    EXPECT_EQ(connected, c.reached);
    EXPECT_EQ(listener.Accept(c.reached ? 5s : 50ms).has_value(), c.reached);
  }
}

TEST(ListenerTest, ClosedListenerRefusesAndFreesTheName) {
  const std::uint64_t id = UniqueId();
  Listener listener("obj1", id);
  listener.Close();
  EXPECT_FALSE(testing::ConnectAsHost("obj1", id).has_value());
  Listener again("obj1", id);
  EXPECT_TRUE(testing::ConnectAsHost("obj1", id).has_value());
}

// The platform's end sends the requests: its buffer is enlarged as the host's own.
TEST(ListenerTest, AcceptedSocketHasTheChannelsSendBuffer) {
  const int unforced = orb::testing::UnforcedSendBuffer();
  if (unforced == 0) GTEST_SKIP() << "net.core.wmem_max cannot be read";
  const std::uint64_t id = UniqueId();
  Listener listener("obj", id);
  const std::optional<Connection> host = testing::ConnectAsHost("obj", id);
  ASSERT_TRUE(host.has_value());
  const std::optional<Connection> accepted = listener.Accept(5s);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_GE(orb::testing::SendBufferOf(accepted->Fd()), unforced);
}

}  // namespace
}  // namespace peer
