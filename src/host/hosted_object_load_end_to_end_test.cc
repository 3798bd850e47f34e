// Many hosted objects at once, objects busy when the host ends, and the object channel that
// nobody listens on: the built extrun with the full test component.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "components/full_component.h"
#include "host/testing/host_test_support.h"
#include "host/testing/hosted_object_fixture.h"
#include "peer/protocol.h"
#include "peer/unique_id.h"
#include "values/message.h"

namespace host {
namespace {

using end_to_end::Describe;
using end_to_end::HostedObjectPlatform;
using values::Message;

const std::string kFull = EXTRUN_TEST_COMPONENT_FULL;

// A call that runs in the component until the file `path` exists (or 30 s have passed).
Message BlockRequest(const std::string& path) {
  return {{"type", 2}, {"metNumber", testcomp::main_class::kBlock}, {"params", {path, 30000}}};
}

std::string NewFilePath() { return "/tmp/extrun_unblock." + std::to_string(peer::UniqueId()); }

TEST(HostedObjectLoadTest, FiftyObjectsAreServedAtTheSameTime) {
  constexpr int kObjects = 50;
  HostedObjectPlatform host(kFull);
  std::vector<peer::ObjectPeer> objects;
  for (int i = 0; i < kObjects; ++i) {
    objects.push_back(host.Create("Main"));
    ASSERT_TRUE(objects.back().description) << "object " << i;
  }
  EXPECT_EQ(host.Count(), kObjects);

  const std::string unblock = NewFilePath();
  for (peer::ObjectPeer& object : objects) {
    ASSERT_TRUE(object.objectConn->WriteMessage(BlockRequest(unblock)));
  }
  // Every object is inside its call at once, each on a thread of its own.
  EXPECT_TRUE(host.WaitForLogLines("Block start", kObjects));
  EXPECT_EQ(host.CountLogLines("Block end"), 0u);
  std::ofstream(unblock).put('x');
  for (std::size_t i = 0; i < objects.size(); ++i) {
    SCOPED_TRACE("object " + std::to_string(i));
    const std::optional<Message> reply = objects[i].objectConn->ReadMessage();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply).at("cls_id"), i + 1);
    EXPECT_EQ((*reply).at("result"), true);
    EXPECT_EQ((*reply).at("retVal"), true);
  }
  std::remove(unblock.c_str());
}

TEST(HostedObjectLoadTest, QuitWhileObjectsAreInCallsEndsWithStatusZero) {
  constexpr int kObjects = 20;
  HostedObjectPlatform host(kFull);
  std::vector<peer::ObjectPeer> objects;
  for (int i = 0; i < kObjects; ++i) {
    objects.push_back(host.Create("Main"));
    ASSERT_TRUE(objects.back().description) << "object " << i;
  }
  // Never created: the calls go on until the process ends under them.
  const std::string unblock = NewFilePath();
  for (peer::ObjectPeer& object : objects) {
    ASSERT_TRUE(object.objectConn->WriteMessage(BlockRequest(unblock)));
  }
  ASSERT_TRUE(host.WaitForLogLines("Block start", kObjects));
  EXPECT_EQ(Describe(host.Platform().Quit()), "exited with status 0");
  for (peer::ObjectPeer& object : objects) EXPECT_TRUE(object.objectConn->WaitClosed());
}

TEST(HostedObjectLoadTest, EndOfTheControlChannelWithBusyObjectsEndsWithStatusZero) {
  HostedObjectPlatform host(kFull);
  std::vector<peer::ObjectPeer> objects;
  for (int i = 0; i < 5; ++i) objects.push_back(host.Create("Main"));
  const std::string unblock = NewFilePath();
  for (peer::ObjectPeer& object : objects) {
    ASSERT_TRUE(object.objectConn->WriteMessage(BlockRequest(unblock)));
  }
  ASSERT_TRUE(host.WaitForLogLines("Block start", objects.size()));
  host.Control().Close();
  EXPECT_EQ(Describe(host.Platform().Host().Wait()), "exited with status 0");
}

// The one test of the host's own 15-second give-up, as the platform sees it: the control loop
// answers again only once the object channel has been given up.
TEST(HostedObjectLoadTest, ObjectChannelWithoutListenerIsGivenUpAfterFifteenSeconds) {
  HostedObjectPlatform host(kFull);
  const Message create = peer::CreateMessage(
      {.className = "Main", .locale = "en", .channel = "nobody1", .callbackChannel = "nobody2"});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(host.Control().WriteMessage(create));
  ASSERT_TRUE(host.Control().WriteMessage({{"type", 35}}));
  // The control loop reads the count request only once it has given up the object channel.
  const std::optional<Message> reply = host.Control().ReadMessage(std::chrono::seconds(40));
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, Message::parse(R"({"count": 0, "result": true, "type": 36})"));
  EXPECT_GE(waited, std::chrono::seconds(14));
  // The host goes on as before.
  peer::ObjectPeer object = host.Create("Empty");
  EXPECT_TRUE(object.description);
}

}  // namespace
}  // namespace host
