// The platform dies while the host is busy for it: every channel of the platform closes at once,
// and the host must end by itself, with status 0, without waiting for its objects.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fault_test_support.h"
#include "host/testing/host_test_support.h"

namespace reliability {
namespace {

using host::end_to_end::Describe;
using namespace testcomp;

// What the object is doing when the platform dies: the request that starts it, and how the
// platform knows it is under way.
struct BusyObject {
  const char* name;
  const char* className;
  Message request;
  std::function<bool(HostedObjectPlatform&, peer::ObjectPeer&)> underWay;
};

// A frame of `type` arrives on `connection`.
bool Receives(peer::Connection& connection, int type) {
  const std::optional<Message> message = connection.ReadMessage();
  return message && message->value("type", -1) == type;
}

const std::vector<BusyObject>& BusyObjects() {
  static const std::vector<BusyObject> cases = {
      {"in the middle of a call", "Main", BlockingCall(),
       [](HostedObjectPlatform& host, peer::ObjectPeer&) {
         return host.WaitForLogLines("Block start", 1);
       }},
      {"while a call-back waits for its answer", "Callbacks",
       Call(callbacks_class::kAskConfirmation, {"Continue?", 0}),
       [](HostedObjectPlatform&, peer::ObjectPeer& object) {
         return Receives(*object.objectConn, 77);
       }},
      {"while component threads post events", "Callbacks",
       Call(callbacks_class::kStartEventThreads, {4, 1000000}),
       [](HostedObjectPlatform&, peer::ObjectPeer& object) {
         return Receives(*object.objectConn, 3) && Receives(*object.callbackConn, 13);
       }},
  };
  return cases;
}

TEST(PlatformDeathTest, HostEndsByItselfWhenEveryChannelCloses) {
  for (const BusyObject& busy : BusyObjects()) {
    SCOPED_TRACE(busy.name);
    HostedObjectPlatform host(kFullComponent);
    peer::ObjectPeer object = host.Create(busy.className);
    ASSERT_TRUE(object.description);
    ASSERT_TRUE(object.callbackConn);
    // A second object, idle, whose channels are open too.
    peer::ObjectPeer idle = host.Create("Main");
    ASSERT_TRUE(idle.callbackConn);
    ASSERT_TRUE(object.objectConn->WriteMessage(busy.request));
    ASSERT_TRUE(busy.underWay(host, object));

    host.Control().Close();
    for (peer::ObjectPeer* peerObject : {&object, &idle}) {
      peerObject->objectConn->Close();
      peerObject->callbackConn->Close();
      peerObject->objectListener.Close();
      peerObject->callbackListener.Close();
    }
    // Ended and reaped within the deadline: nothing of the host is left running.
    EXPECT_EQ(Describe(host.Platform().Host().Wait(kEndDeadline)), "exited with status 0");
  }
}

}  // namespace
}  // namespace reliability
