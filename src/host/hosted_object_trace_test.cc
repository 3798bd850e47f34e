// The trace of a hosted object's two channels, with the trace marker present for the whole
// test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/testing/host_test_support.h"
#include "host/testing/hosted_object_fixture.h"
#include "values/message.h"

namespace host {
namespace {

using end_to_end::HostedObjectPlatform;
using values::Message;

constexpr char kMarker[] = "/tmp/extrun.txt";

// The files whose names are `prefix` followed by a decimal number and nothing else.
std::vector<std::string> NumberedFiles(const std::string& prefix) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
    const std::string path = entry.path().string();
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = path.substr(prefix.size());
    if (rest.find_first_not_of("0123456789") == std::string::npos) files.push_back(path);
  }
  return files;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class HostedObjectTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const int fd = ::open(kMarker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  void TearDown() override {
    for (const std::string& path : NumberedFiles(controlTrace + ".")) ::unlink(path.c_str());
    ::unlink(controlTrace.c_str());
    ::unlink(kMarker);
  }

  std::string controlTrace;
};

TEST_F(HostedObjectTraceTest, BothChannelsOfAnObjectTraceUnderOneNumberedName) {
  HostedObjectPlatform host(EXTRUN_TEST_COMPONENT_FULL);
  controlTrace = std::string(kMarker) + "." + std::to_string(host.Platform().Host().Pid());
  peer::ObjectPeer object = host.Create("Main");
  ASSERT_TRUE(object.description && object.callbackConn);
  const Message reply = *HostedObjectPlatform::Ask(object, {{"type", 18}, {"metNumber", 1}});

  const std::vector<std::string> files = NumberedFiles(controlTrace + ".");
  ASSERT_EQ(files.size(), 1u);
  const std::string trace = ReadFile(files[0]);
  // The callback channel opened the name last, so its connection is traced from the start; the
  // object channel's later messages follow at its own position.
  EXPECT_EQ(trace.rfind("Begin connecting...\n", 0), 0u);
  EXPECT_NE(trace.find("Connect: " + object.callbackListener.ChannelName() + "."),
            std::string::npos);
  EXPECT_NE(trace.find(values::DumpCompact({{"type", 18}, {"metNumber", 1}}) + "\n"),
            std::string::npos);
  EXPECT_NE(trace.find(values::DumpCompact(reply) + "\n"), std::string::npos);
}

TEST(HostedObjectNoTraceTest, WithoutTheMarkerNoObjectTraceExists) {
  ASSERT_FALSE(std::filesystem::exists(kMarker));
  HostedObjectPlatform host(EXTRUN_TEST_COMPONENT_FULL);
  peer::ObjectPeer object = host.Create("Main");
  ASSERT_TRUE(object.description);
  const std::string prefix =
      std::string(kMarker) + "." + std::to_string(host.Platform().Host().Pid());
  EXPECT_FALSE(std::filesystem::exists(prefix));
  EXPECT_TRUE(NumberedFiles(prefix + ".").empty());
}

}  // namespace
}  // namespace host
