// The machine-wide trace marker: it switches tracing on for every host that starts while it
// exists, under the names it gives. Every test here holds the marker for its whole run, and
// runs alone.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/testing/host_test_support.h"
#include "host/testing/hosted_object_fixture.h"
#include "host/testing/trace_lines.h"
#include "peer/host_process.h"
#include "peer/listener.h"
#include "peer/platform.h"
#include "values/message.h"

namespace host {
namespace {

using end_to_end::ConnectedLines;
using end_to_end::Describe;
using end_to_end::HostedObjectPlatform;
using end_to_end::kNoReplyWait;
using end_to_end::OpenFilesOf;
using end_to_end::ReadLines;
using end_to_end::UniqueChannelName;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Matcher;
using ::testing::Not;

constexpr char kMarker[] = "/tmp/extrun.txt";

std::string TraceFileOf(pid_t pid) { return std::string(kMarker) + "." + std::to_string(pid); }

// Creates the marker for the test and removes it, and every trace file the test names, after.
class TraceMarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const int fd = ::open(kMarker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << "cannot create " << kMarker;
    ::close(fd);
  }
  void TearDown() override {
    for (const std::string& path : traceFiles_) ::unlink(path.c_str());
    ::unlink(kMarker);
  }

  // The trace file `path`, removed after the test.
  std::string TraceFile(const std::string& path) {
    traceFiles_.push_back(path);
    return path;
  }

 private:
  std::vector<std::string> traceFiles_;
};

TEST_F(TraceMarkerTest, MarkerTracesTheControlChannelAndEachObjectUnderTmp) {
  HostedObjectPlatform host(EXTRUN_TEST_COMPONENT_FULL);
  const pid_t pid = host.Platform().Host().Pid();
  const std::string controlTrace = TraceFile(TraceFileOf(pid));
  peer::ObjectPeer object = host.Create("Main");
  ASSERT_TRUE(object.description);
  const std::string objectTrace =
      TraceFile(controlTrace + "." +
                std::to_string(values::ToUInt64(values::Member(*object.description, "cls_id"))));
  EXPECT_EQ(Describe(host.Platform().Quit()), "exited with status 0");

  std::vector<std::string> lines = ReadLines(controlTrace);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines.back(), R"({"type":12})");
  EXPECT_THAT(lines, Contains(R"({"result":true,"type":1})"));
  lines.resize(6);
  EXPECT_THAT(lines, ElementsAreArray(ConnectedLines(host.Platform())));
  EXPECT_THAT(ReadLines(objectTrace), Contains(values::DumpCompact(*object.description)));
}

struct MarkerOwnerCase {
  const char* name;
  uid_t owner;
  bool traced;
};

// A marker that another user left under /tmp must not switch tracing on for this user.
TEST_F(TraceMarkerTest, OnlyAMarkerOfTheHostsUserOrRootSwitchesTracingOn) {
  ASSERT_EQ(::geteuid(), 0u) << "the test hands the marker to another user";
  const MarkerOwnerCase kCases[] = {
      {"owned by another user", 65534, false},
      {"owned by root, the host's user", 0, true},
  };
  for (const MarkerOwnerCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chown(kMarker, c.owner, c.owner), 0);
    peer::Platform platform;
    const std::string trace = TraceFile(TraceFileOf(platform.Host().Pid()));
    ASSERT_TRUE(platform.Control().WriteMessage(values::Message{{"type", 35}}));
    ASSERT_TRUE(platform.Control().ReadMessage());
    const std::vector<std::string> open = OpenFilesOf(platform.Host().Pid());
    EXPECT_EQ(std::find(open.begin(), open.end(), trace) != open.end(), c.traced);
    EXPECT_EQ(Describe(platform.Quit()), "exited with status 0");
  }
}

struct RefusedArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
};

// Nothing may be created: the host would connect with the id 0 if it fell back to one.
TEST_F(TraceMarkerTest, RefusedArgumentsCreateNoFileAndNoSocket) {
  const std::string channel = UniqueChannelName();
  const RefusedArgumentsCase kCases[] = {
      {"no arguments", {}},
      {"only the channel name", {channel}},
      {"id that is not a number", {channel, "abc"}},
      {"id that is empty", {channel, ""}},
      {"id beyond 64 bits", {channel, "18446744073709551616"}},
  };
  peer::Listener listener(channel, 0);
  for (const RefusedArgumentsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto started = std::filesystem::file_time_type::clock::now();
    peer::HostProcess host(c.arguments);
    EXPECT_EQ(Describe(host.Wait()), "exited with status 1");
    // A file of that name from before was left by an earlier process with the same id.
    const std::string trace = TraceFileOf(host.Pid());
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(trace, error);
    EXPECT_TRUE(error || modified < started) << trace << " was written";
    EXPECT_FALSE(listener.Accept(kNoReplyWait));
  }
}

TEST(TraceMarkerAbsentTest, WithoutTheMarkerNoTraceExists) {
  ASSERT_FALSE(std::filesystem::exists(kMarker));
  HostedObjectPlatform host(EXTRUN_TEST_COMPONENT_FULL);
  peer::ObjectPeer object = host.Create("Main");
  ASSERT_TRUE(object.description && object.callbackConn);
  // Neither the control channel nor the object's channels hold a trace open.
  EXPECT_THAT(OpenFilesOf(host.Platform().Host().Pid()), Each(Not(HasSubstr("extrun.txt"))));
}

}  // namespace
}  // namespace host
