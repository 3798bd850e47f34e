// The traces of hosted objects: one file per object, named after its id, holding every line of
// both its channels. The hosts trace into a directory of the test's own (EXTRUN_TRACE_DIR).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/testing/host_test_support.h"
#include "host/testing/hosted_object_fixture.h"
#include "host/testing/trace_lines.h"
#include "values/message.h"

namespace host {
namespace {

using end_to_end::ConnectLines;
using end_to_end::HostedObjectPlatform;
using end_to_end::ReadLines;
using end_to_end::TraceDirectory;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Matcher;
using values::Message;

// Objects created one after another, each ended before the next begins, so that a later one
// may well be made where an earlier one was: each keeps a whole trace of its own, from the
// object channel's connection to its end.
TEST(HostedObjectTraceTest, ObjectsCreatedOneAfterAnotherEachKeepTheirWholeTrace) {
  TraceDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  HostedObjectPlatform host(EXTRUN_TEST_COMPONENT_FULL, 1, {directory.Variable()});
  const pid_t pid = host.Platform().Host().Pid();
  const std::uint64_t channelId = host.Platform().Id();

  struct Seen {
    std::uint64_t id;
    std::vector<Matcher<std::string>> lines;
  };
  std::vector<Seen> seen;
  for (std::int64_t metNumber : {0, 1, 2}) {
    SCOPED_TRACE("object " + std::to_string(metNumber + 1));
    peer::ObjectPeer object = host.Create("Main");
    ASSERT_TRUE(object.description && object.callbackConn);
    const Message request{{"type", 18}, {"metNumber", metNumber}};
    const std::optional<Message> reply = HostedObjectPlatform::Ask(object, request);
    ASSERT_TRUE(reply);
    object.objectConn.reset();
    ASSERT_TRUE(host.WaitForCount(0));

    // The object thread writes every line: the object channel's connection and the
    // description, the callback channel's connection, then the requests until the end.
    Seen one{values::ToUInt64(values::Member(*object.description, "cls_id")),
             ConnectLines(object.objectListener.ChannelName(), channelId)};
    one.lines.push_back(values::DumpCompact(*object.description));
    for (Matcher<std::string>& line :
         ConnectLines(object.callbackListener.ChannelName(), channelId)) {
      one.lines.push_back(std::move(line));
    }
    one.lines.push_back(values::DumpCompact(request));
    one.lines.push_back(values::DumpCompact(*reply));
    one.lines.push_back("stdin closed");
    seen.push_back(std::move(one));
  }

  const std::string control = "extrun.txt." + std::to_string(pid);
  EXPECT_THAT(directory.FileNames(),
              ElementsAre(control, control + ".1", control + ".2", control + ".3"));
  for (const Seen& one : seen) {
    SCOPED_TRACE("object " + std::to_string(one.id));
    EXPECT_THAT(ReadLines(directory.ObjectTrace(pid, one.id)), ElementsAreArray(one.lines));
  }
}

// The variable belongs to one host: another host started beside it, without the variable,
// leaves nothing in its directory.
TEST(HostedObjectTraceTest, TraceDirectoryTracesOneHostAndNotAnother) {
  TraceDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  HostedObjectPlatform traced(EXTRUN_TEST_COMPONENT_FULL, 1, {directory.Variable()});
  HostedObjectPlatform untraced(EXTRUN_TEST_COMPONENT_FULL, 1, {{"EXTRUN_TRACE_DIR", {}}});
  peer::ObjectPeer tracedObject = traced.Create("Main");
  peer::ObjectPeer untracedObject = untraced.Create("Main");
  ASSERT_TRUE(tracedObject.description && untracedObject.description);
  ASSERT_TRUE(HostedObjectPlatform::Ask(untracedObject, {{"type", 18}, {"metNumber", 0}}));
  ASSERT_TRUE(HostedObjectPlatform::Ask(tracedObject, {{"type", 18}, {"metNumber", 0}}));

  const std::string control = "extrun.txt." + std::to_string(traced.Platform().Host().Pid());
  const std::uint64_t id = values::ToUInt64(values::Member(*tracedObject.description, "cls_id"));
  EXPECT_THAT(directory.FileNames(), ElementsAre(control, control + "." + std::to_string(id)));
}

}  // namespace
}  // namespace host
