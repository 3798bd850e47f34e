// A component call that never returns holds only its own object: other objects, new ones and
// the control loop go on being served.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fault_test_support.h"

namespace reliability {
namespace {

using namespace testcomp;

TEST(BlockedObjectTest, OtherObjectsAndTheControlLoopGoOn) {
  HostedObjectPlatform host(kFullComponent);
  peer::ObjectPeer blocked = host.Create("Main");
  peer::ObjectPeer other = host.Create("Main");
  ASSERT_TRUE(blocked.description);
  ASSERT_TRUE(other.description);
  ASSERT_TRUE(blocked.objectConn->WriteMessage(BlockingCall()));
  ASSERT_TRUE(host.WaitForLogLines("Block start", 1));

  // The other object answers every kind of request.
  EXPECT_EQ(HostedObjectPlatform::Ask(other, Call(main_class::kDoubleFirst, {5, "a"})),
            Message::parse(R"({"cls_id": 2, "hasRetVal": true, "metNumber": 1,
                               "params": [10, "a"], "result": true, "retVal": 7, "type": 3})"));
  EXPECT_EQ(HostedObjectPlatform::Ask(other, {{"type", 8}, {"propNumber", main_class::kReadOnly}}),
            Message::parse(R"({"cls_id": 2, "propNumber": 2, "result": true, "type": 9,
                               "value": "fest"})"));
  EXPECT_EQ(HostedObjectPlatform::Ask(other, {{"type", 4}}), other.description);

  // The control loop answers, and creates and ends objects.
  EXPECT_EQ(host.Count(), 2);
  ASSERT_TRUE(host.Control().WriteMessage({{"type", 10}}));
  ASSERT_TRUE(host.Control().WriteMessage({{"type", 33}, {"path", kFullComponent}}));
  EXPECT_EQ(host.Control().ReadMessage(), Message::parse(R"({"retVal": false, "type": 34})"));
  {
    peer::ObjectPeer third = host.Create("Main");
    ASSERT_TRUE(third.description);
    EXPECT_EQ((*third.description).at("cls_id"), 3);
    EXPECT_EQ(host.Count(), 3);
    EXPECT_EQ(HostedObjectPlatform::Ask(third, Call(main_class::kNoParams)),
              Message::parse(R"({"cls_id": 3, "hasRetVal": true, "metNumber": 13, "params": [],
                                 "result": true, "retVal": 42, "type": 3})"));
  }
  EXPECT_TRUE(host.WaitForCount(2));
  EXPECT_EQ(host.Platform().Init(kFullComponent), Message::parse(R"({"result": true, "type": 1})"));

  // Still inside its call all along; released from the other object, it answers at last.
  EXPECT_TRUE(blocked.objectConn->ExpectNoFrame(peer::Duration::zero()));
  EXPECT_EQ(host.CountLogLines("Block end"), 0u);
  EXPECT_EQ(HostedObjectPlatform::Ask(other, Call(main_class::kUnblock)),
            Message::parse(R"({"cls_id": 2, "hasRetVal": false, "metNumber": 12, "params": [],
                               "result": true, "retVal": {}, "type": 3})"));
  const std::optional<Message> released = blocked.objectConn->ReadMessage();
  ASSERT_TRUE(released);
  EXPECT_EQ(released->at("cls_id"), 1);
  EXPECT_EQ(released->at("result"), true);
  EXPECT_EQ(released->at("retVal"), true);
  EXPECT_EQ(host.CountLogLines("Block end released"), 1u);
}

}  // namespace
}  // namespace reliability
