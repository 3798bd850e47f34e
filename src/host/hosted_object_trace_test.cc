// The traces of hosted objects: one file per object, named after its id, holding every line of
// both its channels. The hosts trace into a directory of the test's own (EXTRUN_TRACE_DIR).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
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

// The trace directory is opened once, as the host starts. Re-pointed afterwards (moved away,
// and a link to another user's directory put in its place), it still gets the trace of an
// object created later, and the other user's directory gets nothing.
TEST(HostedObjectTraceTest, TracesStayInTheDirectoryOpenedAtStartWhenItsNameIsRePointed) {
  TraceDirectory base;
  ASSERT_FALSE(base.Path().empty());
  const std::string traces = base.Path() + "/traces";
  const std::string moved = base.Path() + "/moved";
  const std::string foreign = base.Path() + "/foreign";
  std::filesystem::create_directory(traces);
  std::filesystem::create_directory(foreign);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }
  HostedObjectPlatform host(EXTRUN_TEST_COMPONENT_FULL, 1, {{"EXTRUN_TRACE_DIR", traces}});
  const pid_t pid = host.Platform().Host().Pid();

  std::filesystem::rename(traces, moved);
  std::filesystem::create_directory_symlink(foreign, traces);
  peer::ObjectPeer object = host.Create("Main");
  ASSERT_TRUE(object.description && object.callbackConn);
  const std::uint64_t id = values::ToUInt64(values::Member(*object.description, "cls_id"));
  object.objectConn.reset();
  ASSERT_TRUE(host.WaitForCount(0));

  EXPECT_TRUE(std::filesystem::is_empty(foreign));
  const std::string control = "extrun.txt." + std::to_string(pid);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(moved)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre(control, control + "." + std::to_string(id)));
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
