/*
 * Tests a site's base class against real channels: a peer::Listener in the test plays the
 * platform's end, and what the site sends is read back from the accepted connection. The callback
 * tests share a fixture that sets up this connection and a helper that starts sending threads,
 * which each test joins itself. The remaining tests build their own sites to check ids, line-end
 * trimming, trace names and the object channel's answer to a reply it cannot encode.
 */
#include "site/scriptable_class_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "peer/connection.h"
#include "peer/listener.h"
#include "peer/unique_id.h"
#include "transport/process_values.h"
#include "values/message.h"

namespace site {
namespace {

using values::Message;

class TestSite : public ScriptableClassBase {
 public:
  Message Describe() override { return Message::object(); }
  int HandleRequest(Message&) override { return 1; }
  std::uint32_t SendCallbackMessage(const Message&, int) override { return 0; }
  std::int64_t EventQueueDepth() const override { return 0; }
  void SetEventQueueDepth(std::int64_t) override {}
  using ScriptableClassBase::DropCallbackChannel;
};

// A site whose callback channel is connected to a listener of this test.
class CallbackChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the listener is built, which is given HostId().
    transport::SetHostId(peer::UniqueId());
    listener.emplace("cb", transport::HostId());
    ASSERT_TRUE(site.ConnectCallbackChannel("cb"));
    connection = listener->Accept();
    // A fatal failure in SetUp keeps the test body from running, so the tests use the connection
    // without checking it.
    ASSERT_TRUE(connection);
  }

  // Sends `count` events from each of `threads` threads at once; "params" tells them apart.
  std::vector<std::thread> StartSenders(int threads, int count) {
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
      // t and count are copied because the threads outlive this call; the fixture is reached
      // through this, so the threads must be joined before the test ends.
      senders.emplace_back([this, t, count] {
        // Large enough that one frame needs several socket writes on a busy buffer.
        const std::string padding(20000, static_cast<char>('a' + t));
        for (int i = 0; i < count; ++i) {
          site.SendOnCallbackChannel(Message{{"type", 13}, {"params", {t, i, padding}}});
        }
      });
    }
    return senders;
  }

  // Optional because it can only be built once SetUp has set the host id. Members are destroyed in
  // reverse order, so the site goes first, while its peer still exists.
  std::optional<peer::Listener> listener;
  std::optional<peer::Connection> connection;
  TestSite site;
};

TEST_F(CallbackChannelTest, EventsFromManyThreadsArriveAsWholeFramesInOrderPerThread) {
  constexpr int kThreads = 6;
  constexpr int kCount = 50;
  std::vector<std::thread> senders = StartSenders(kThreads, kCount);
  std::vector<int> next(kThreads, 0);
  for (int received = 0; received < kThreads * kCount; ++received) {
    const std::optional<Message> event = connection->ReadMessage();
    ASSERT_TRUE(event) << "after " << received << " events";
    const Message& params = (*event)["params"];
    const int thread = params[0].get<int>();
    // Order is checked per thread only: once thread 2 has delivered 0 and 1, next[2] is 2 and its
    // next event must carry 2, whatever other threads sent in between.
    EXPECT_EQ(params[1].get<int>(), next[thread]++);
    // The letter depends on the thread, so bytes from another thread's frame would show up here.
    EXPECT_EQ(params[2].get<std::string>(), std::string(20000, static_cast<char>('a' + thread)));
  }
  // Joined only after all 300 events are read: they carry 6 MB of padding, and a sender blocked on
  // a full socket needs the reader to go on.
  for (std::thread& sender : senders) sender.join();
}

TEST_F(CallbackChannelTest, DroppingTheChannelWhileEventsAreSentEndsItCleanly) {
  std::vector<std::thread> senders = StartSenders(4, 40);
  // The platform keeps reading, so that a writer blocked on a full socket gets to finish.
  std::atomic<int> received{0};
  std::atomic<bool> wholeFrames{true};
  std::thread reader([&] {
    for (;;) {
      try {
        if (!connection->ReadMessage(std::chrono::seconds(10))) return;
      } catch (const values::SerializationError&) {
        wholeFrames = false;
        return;
      }
      ++received;
    }
  });
  // Waits for five of the 160 events so that the drop is likely to fall among sends under way. The
  // deadline keeps a stalled channel from hanging the loop; the count check below then fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (received < 5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  site.DropCallbackChannel();
  // The reader loops until a read yields nothing or throws, so the drop has to come first. After
  // the join its last writes to wholeFrames and received are visible to the checks.
  reader.join();
  for (std::thread& sender : senders) sender.join();
  EXPECT_TRUE(wholeFrames);
  EXPECT_GE(received, 5);
  // The reader stops at an empty result without asking why, so the end of the channel is checked
  // separately.
  EXPECT_TRUE(connection->Closed());
  EXPECT_EQ(site.SendOnCallbackChannel(Message{{"type", 13}}), 0u);
}

TEST(ScriptableClassBaseTest, IdsGrowByOneAndAreNeverReused) {
  std::uint64_t first = 0;
  {
    // Destroyed before b is built, so an id that was handed out again would show. Comparing with
    // first keeps the test independent of sites made by earlier tests.
    TestSite a;
    first = a.Id();
  }
  TestSite b;
  TestSite c;
  EXPECT_EQ(b.Id(), first + 1);
  EXPECT_EQ(c.Id(), first + 2);
}

TEST(ScriptableClassBaseTest, TrimLineEnd) {
  struct Case {
    const char* text;
    const char* trimmed;
    // Index of the last character left, which is 0 both for one character and for none.
    std::uint64_t last;
  };
  // Only trailing line ends go: "a\nb\n" keeps its inner newline and leaves three characters, so
  // last is 2.
  const Case kCases[] = {
      {"", "", 0},         {"\r\n\n", "", 0},     {"a", "a", 0},
      {"ab\r\n", "ab", 1}, {"a\nb\n", "a\nb", 2}, {"abc", "abc", 2},
  };
  TestSite site;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    EXPECT_EQ(site.TrimLineEnd(text), c.last);
    EXPECT_EQ(text, c.trimmed);
  }
}

TEST(ScriptableClassBaseTest, TraceNameFollowsTheControlTraceName) {
  TestSite site;
  site.SetTraceName("");
  EXPECT_EQ(site.TraceName(), "");
  site.SetTraceName("/tmp/extrun.txt.42");
  const std::string prefix = "/tmp/extrun.txt.42.";
  // Searching from position 0 makes this a starts-with test. It is fatal because substr below
  // throws when the name is shorter than the prefix.
  ASSERT_EQ(site.TraceName().rfind(prefix, 0), 0u);
  const std::string number = site.TraceName().substr(prefix.size());
  EXPECT_EQ(number, std::to_string(site.Id()));
}

// A reply that cannot be encoded is not sent; the error message with the encoder's text goes out
// in its place.
TEST(ObjectChannelTest, ReplyThatCannotBeEncodedIsReplacedByTheErrorMessage) {
  transport::SetHostId(peer::UniqueId());
  peer::Listener listener("obj", transport::HostId());
  TestSite site;
  ASSERT_TRUE(site.ConnectObjectChannel("obj"));
  std::optional<peer::Connection> connection = listener.Accept();
  ASSERT_TRUE(connection);
  const auto id = static_cast<std::int64_t>(site.Id());
  // The byte 0xFF never occurs in UTF-8. The result is 0 although an error message does go out,
  // since the reply itself was not sent.
  EXPECT_EQ(site.SendReplyOnObjectChannel({{"type", 3}, {"cls_id", id}, {"retVal", "ab\xFF"}}), 0u);
  EXPECT_EQ(connection->ReadMessage(), Message({{"cls_id", id},
                                                {"error_descr", "Text is not valid UTF-8"},
                                                {"error_num", id},
                                                {"type", 11}}));
  // The same reply with valid text goes through, so the failed encoding has not ended the channel.
  EXPECT_GT(site.SendReplyOnObjectChannel({{"type", 3}, {"cls_id", id}, {"retVal", "ab"}}), 0u);
  EXPECT_EQ(connection->ReadMessage(), Message({{"cls_id", id}, {"retVal", "ab"}, {"type", 3}}));
}

}  // namespace
}  // namespace site
