// What the host's set-up leaves of the process for the component, seen from inside a component
// hosted by the built extrun.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/testing/hosted_object_fixture.h"
#include "values/message.h"

namespace host {
namespace {

using end_to_end::HostedObjectPlatform;
using values::Message;

// The C component's "HeapMapped": bytes malloc maps afresh for 1 MiB right after freeing 1 MiB.
constexpr int kHeapMapped = 2;

TEST(ProcessSetupEndToEndTest, MallocStillLearnsFromTheBlocksTheComponentFrees) {
  HostedObjectPlatform host(EXTRUN_TEST_COMPONENT_C_ECHO);
  peer::ObjectPeer object = host.Create("CEcho");
  ASSERT_TRUE(object.description);
  const std::optional<Message> reply = HostedObjectPlatform::Ask(
      object, Message{{"type", 2}, {"metNumber", kHeapMapped}, {"params", Message::array()}});
  ASSERT_TRUE(reply);
  ASSERT_TRUE(values::HasMember(*reply, "retVal")) << values::DumpCompact(*reply);
  EXPECT_EQ(values::Member(*reply, "retVal"), Message(0)) << values::DumpCompact(*reply);
}

}  // namespace
}  // namespace host
