// The object thread in this process, on real sockets, with the full test component: what the
// platform sees of one object from its attachment to its end.
#include "site/object_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "components/full_component.h"
#include "peer/connection.h"
#include "peer/listener.h"
#include "peer/unique_id.h"
#include "site/object_counters.h"
#include "transport/process_values.h"
#include "values/message.h"
#include "values/utf.h"

namespace site {
namespace {

using values::Message;

// The platform's ends of one object's two channels, and the object thread serving them.
class PlatformOfOneObject {
 public:
  PlatformOfOneObject() : objectListener("o", Id()), callbackListener("c", Id()) {}

  // Builds the object as the control loop does and starts its thread on an object of class
  // Main. False when its object channel did not come up.
  bool Start() {
    auto site = std::make_unique<AddInSite>();
    if (!site->ConnectObjectChannel(objectListener.ChannelName())) return false;
    objectConn = objectListener.Accept();
    if (!objectConn) return false;
    ObjectThreadState state{std::move(site), testcomp::main_class::kName, 2,
                            values::ToUtf16(EXTRUN_TEST_COMPONENT_FULL),
                            callbackListener.ChannelName()};
    thread = std::thread([state = std::move(state), ended = ended]() mutable {
      RunObjectThread(std::move(state));
      ended->set_value();
    });
    return true;
  }

  // Closes the object channel and waits for the object thread to end.
  bool End() {
    objectConn->Close();
    if (ended->get_future().wait_for(peer::kDefaultTimeout) != std::future_status::ready) {
      thread.detach();  // it keeps only what it owns; the test fails
      return false;
    }
    thread.join();
    return true;
  }

  std::optional<Message> Ask(const Message& request) {
    if (!objectConn->WriteMessage(request)) return std::nullopt;
    return objectConn->ReadMessage();
  }

  // The host id of this process's socket names, the same for both listeners.
  static std::uint64_t Id() {
    static const std::uint64_t id = [] {
      transport::SetHostId(peer::UniqueId());
      return transport::HostId();
    }();
    return id;
  }

  peer::Listener objectListener;
  peer::Listener callbackListener;
  std::optional<peer::Connection> objectConn;
  std::thread thread;
  std::shared_ptr<std::promise<void>> ended = std::make_shared<std::promise<void>>();
};

TEST(ObjectThreadTest, CallbackChannelIsConnectedUnlessTheApplicationTypeIs3Or6) {
  struct Case {
    std::int32_t appType;
    bool callbackChannel;
  };
  const Case kCases[] = {{0, true},  {1, true}, {2, true},  {3, false},
                         {4, true},  {5, true}, {6, false}, {7, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE("appType " + std::to_string(c.appType));
    transport::SetPlatformValues({"8.3", c.appType});
    const std::int32_t countBefore = liveObjectCount.load();
    PlatformOfOneObject platform;
    ASSERT_TRUE(platform.Start());
    const std::optional<Message> description = platform.objectConn->ReadMessage();
    ASSERT_TRUE(description);
    EXPECT_EQ(description->at("type"), 5);
    // Answered only once the thread has passed the callback channel's step.
    const std::optional<Message> reply = platform.Ask({{"type", 18}, {"metNumber", 1}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->at("retVal"), true);
    std::optional<peer::Connection> callbackConn =
        platform.callbackListener.Accept(std::chrono::milliseconds(0));
    EXPECT_EQ(callbackConn.has_value(), c.callbackChannel);

    ASSERT_TRUE(platform.End());
    EXPECT_EQ(liveObjectCount.load(), countBefore);
    if (callbackConn) {
      EXPECT_TRUE(callbackConn->WaitClosed());
    }
  }
  transport::SetPlatformValues({});
}

}  // namespace
}  // namespace site
