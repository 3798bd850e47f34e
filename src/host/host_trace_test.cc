// Trace files line for line, and the cases that must create no file. Each test traces its
// hosts into a directory of its own (EXTRUN_TRACE_DIR), so that it runs beside any other test.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/testing/forked_host.h"
#include "host/testing/host_test_support.h"
#include "host/testing/trace_lines.h"
#include "peer/connection.h"
#include "peer/host_process.h"
#include "peer/listener.h"
#include "peer/platform.h"
#include "peer/unique_id.h"
#include "peer/wait_readable.h"
#include "values/message.h"

namespace host {
namespace {

using end_to_end::ConnectedLines;
using end_to_end::Describe;
using end_to_end::ForkedHost;
using end_to_end::kSeconds;
using end_to_end::OpenFilesOf;
using end_to_end::ReadLines;
using end_to_end::TraceDirectory;
using end_to_end::UniqueChannelName;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;
using values::Message;

class TraceDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(directory.Path().empty()); }

  // Options that start a host tracing into `directory`.
  peer::LaunchOptions Traced() const {
    peer::LaunchOptions options;
    options.environment = {directory.Variable()};
    return options;
  }
  peer::PlatformOptions TracedPlatform() const {
    peer::PlatformOptions options;
    options.launch = Traced();
    return options;
  }

  TraceDirectory directory;
};

TEST_F(TraceDirectoryTest, ShortSessionIsTracedLineForLine) {
  peer::Platform platform(TracedPlatform());
  const std::string trace = directory.ControlTrace(platform.Host().Pid());
  ASSERT_EQ(platform.Init("/nonexistent/extrun/component.so", 1, "8.3.24"),
            (Message{{"result", true}, {"type", 1}}));
  ASSERT_TRUE(platform.Control().WriteMessage(Message{{"type", 10}}));
  ASSERT_TRUE(platform.Control().WriteChunks(R"({"type": 35})", 3));
  ASSERT_TRUE(platform.Control().ReadMessage());
  EXPECT_EQ(Describe(platform.Quit()), "exited with status 0");

  // A chunk sequence is traced once, as the message it joins into.
  std::vector<Matcher<std::string>> expected = ConnectedLines(platform);
  for (const char* line : {
           R"({"AppInfo":{"AppType":1,"path":"/nonexistent/extrun/component.so"},)"
           R"("type":0,"version":"8.3.24"})",
           R"({"result":true,"type":1})",
           R"({"type":10})",
           R"({"type":35})",
           R"({"count":0,"result":true,"type":36})",
           R"({"type":12})",
       }) {
    expected.push_back(line);
  }
  EXPECT_THAT(ReadLines(trace), ElementsAreArray(expected));
  EXPECT_THAT(directory.FileNames(),
              ElementsAre("extrun.txt." + std::to_string(platform.Host().Pid())));
}

TEST_F(TraceDirectoryTest, ErrorOfAControlMessageIsTracedAndEndsTheLoop) {
  peer::Platform platform(TracedPlatform());
  const std::string trace = directory.ControlTrace(platform.Host().Pid());
  ASSERT_TRUE(
      platform.Control().WriteMessage(Message{{"type", 0}, {"AppInfo", {{"AppType", "one"}}}}));
  EXPECT_EQ(Describe(platform.Host().Wait()), "exited with status 0");
  EXPECT_TRUE(platform.Control().WaitClosed());
  EXPECT_FALSE(platform.Control().ReadFrame(peer::Duration::zero()));

  std::vector<Matcher<std::string>> expected = ConnectedLines(platform);
  expected.push_back(R"({"AppInfo":{"AppType":"one"},"type":0})");
  expected.push_back("Not an integer");
  EXPECT_THAT(ReadLines(trace), ElementsAreArray(expected));
}

// Directories that another user could write into, or that are not directories of this user,
// leave the host without a trace, wherever the marker is.
TEST_F(TraceDirectoryTest, UnsuitableDirectoriesLeaveTracingOff) {
  const std::string base = directory.Path();
  const struct {
    const char* name;
    // Prepares the case under `base` and returns the variable's value.
    std::function<std::string()> prepare;
    bool needsRoot = false;
  } kCases[] = {
      {"empty value", [] { return std::string(); }},
      {"missing directory", [&] { return base + "/missing"; }},
      {"regular file",
       [&] {
         std::ofstream(base + "/file") << "keep me";
         return base + "/file";
       }},
      {"writable by others",
       [&] {
         std::filesystem::create_directory(base + "/open");
         ::chmod((base + "/open").c_str(), 0777);
         return base + "/open";
       }},
      {"sticky and writable by others, as /tmp",
       [&] {
         std::filesystem::create_directory(base + "/sticky");
         ::chmod((base + "/sticky").c_str(), 01777);
         return base + "/sticky";
       }},
      {"owned by another user",
       [&] {
         std::filesystem::create_directory(base + "/foreign");
         EXPECT_EQ(::chown((base + "/foreign").c_str(), 65534, 65534), 0);
         return base + "/foreign";
       },
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;
    const std::string value = c.prepare();
    const std::vector<std::string> before = directory.FileNames();
    peer::PlatformOptions options;
    options.launch.environment = {{"EXTRUN_TRACE_DIR", value}};
    {
      peer::Platform platform(std::move(options));
      ASSERT_TRUE(platform.Init("/nonexistent/extrun/component.so"));
      // The variable decides alone: the marker, if another suite has it, is not looked at. A
      // host that traces holds its control trace open for its whole life.
      EXPECT_THAT(OpenFilesOf(platform.Host().Pid()), Each(Not(HasSubstr("extrun.txt"))));
      EXPECT_EQ(Describe(platform.Quit()), "exited with status 0");
    }
    EXPECT_EQ(directory.FileNames(), before);
    std::error_code error;
    if (std::filesystem::is_directory(value, error)) {
      EXPECT_TRUE(std::filesystem::is_empty(value, error));
    }
  }
}

// A listener run by another user in a child process until the object goes.
class ForeignListener {
 public:
  ForeignListener(uid_t uid, const std::string& channel, std::uint64_t id) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ServeAs(uid, channel, id, ready[1]);
    }
    ::close(ready[1]);
    char byte = 0;
    listening_ = pid_ > 0 &&
                 peer::WaitReadable(ready[0], peer::Clock::now() + peer::kDefaultTimeout) &&
                 ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;
  ~ForeignListener() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  bool Listening() const { return listening_; }

 private:
  // Accepts and drops connections, so that the host's attempts never wait for a full backlog.
  [[noreturn]] static void ServeAs(uid_t uid, const std::string& channel, std::uint64_t id,
                                   int ready) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) _exit(2);
    try {
      peer::Listener listener(channel, id);
      const char byte = 1;
      if (::write(ready, &byte, 1) != 1) _exit(3);
      const peer::Clock::time_point deadline = peer::Clock::now() + std::chrono::seconds(60);
      while (peer::Clock::now() < deadline) listener.Accept(std::chrono::milliseconds(100));
    } catch (...) {
      _exit(4);
    }
    _exit(0);
  }

  pid_t pid_ = -1;
  bool listening_ = false;
};

// Giving up the control channel, with a give-up time shorter than the host's own 15 s (seen end
// to end in the test of an object channel that nobody listens on), but long enough for the
// attempts, which pause up to 20 ms after each failure, to wrap their counter.
TEST_F(TraceDirectoryTest, ListenerOfAnotherUserIsRefusedUntilTheHostGivesUp) {
  constexpr uid_t kNobody = 65534;
  constexpr std::chrono::milliseconds kGiveUp(7000);
  const std::string channel = UniqueChannelName();
  const std::uint64_t id = peer::UniqueId();
  ForeignListener listener(kNobody, channel, id);
  ASSERT_TRUE(listener.Listening());

  const auto start = std::chrono::steady_clock::now();
  ForkedHost host({channel, std::to_string(id)}, kGiveUp, directory.Variable());
  ASSERT_GT(host.Pid(), 0);
  const std::string trace = directory.ControlTrace(host.Pid());
  EXPECT_EQ(Describe(host.Wait(std::chrono::seconds(40))), "exited with status 1");
  EXPECT_GE(std::chrono::steady_clock::now() - start, kGiveUp);

  // Thousands of attempts: the file is read as a stream, not held.
  std::ifstream file(trace);
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(line, "Begin connecting...");
  // Each attempt: its number (wrapping from 255 to 0), an empty line, the refusal, an empty line.
  const std::string refusal = " s.  Opened:1 Unable to accept the server socket: its owner (uid " +
                              std::to_string(kNobody) + ") is not trusted";
  std::uint64_t attempts = 0;
  std::string duration;
  while (std::getline(file, line) && line.rfind("Count: ", 0) == 0) {
    ++attempts;
    SCOPED_TRACE("attempt " + std::to_string(attempts));
    ASSERT_EQ(line, "Count: " + std::to_string(attempts % 256));
    std::string empty;
    ASSERT_TRUE(std::getline(file, empty) && std::getline(file, duration));
    ASSERT_EQ(empty, "");
    ASSERT_THAT(duration, StartsWith("Duration: "));
    ASSERT_NE(duration.find(refusal), std::string::npos) << duration;
    ASSERT_TRUE(std::getline(file, empty));
    ASSERT_EQ(empty, "");
  }
  EXPECT_GT(attempts, 256u) << "the attempt counter never wrapped";
  // Six significant digits: just over the limit may show as the limit.
  EXPECT_GE(std::stod(duration.substr(sizeof "Duration: " - 1)),
            std::chrono::duration<double>(kGiveUp).count());

  std::vector<std::string> tail = {line};
  while (std::getline(file, line)) tail.push_back(line);
  EXPECT_THAT(tail, ElementsAreArray(std::vector<Matcher<std::string>>{
                        "Not connecting.",
                        "",
                        MatchesRegex("Connect: " + channel + "\\." + std::to_string(id) +
                                     " Duration: " + kSeconds + " s\\.  Opened:0"),
                        "",
                        "Cannot open pipe...",
                    }));
}

// A person who starts the host by hand learns why it ends at once: one line on standard error,
// and the exit status of the silent host.
TEST_F(TraceDirectoryTest, UnusableCommandLineAndMissingListenerSayWhyOnStandardError) {
  constexpr std::chrono::milliseconds kGiveUp(300);
  const std::string channel = UniqueChannelName();
  const std::uint64_t id = peer::UniqueId();
  const std::string usage = "Usage: extrun CHANNEL ID (extrun --help explains)\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string line;
  };
  const Case cases[] = {
      {"no arguments", {}, usage},
      {"the channel name alone", {"ctl"}, usage},
      {"an id that is no number", {"ctl", "abc"}, usage},
      {"nobody listens",
       {channel, std::to_string(id)},
       "no listener on " + std::to_string(id) + "." + channel + ".fifo after 0.3 s\n"},
  };
  const std::string errors = (std::filesystem::path(directory.Path()) / "stderr").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForkedHost host(c.arguments, kGiveUp, {"EXTRUN_TRACE_DIR", std::nullopt}, errors);
    ASSERT_GT(host.Pid(), 0);
    EXPECT_EQ(Describe(host.Wait(std::chrono::seconds(20))), "exited with status 1");
    std::ifstream file(errors);
    const std::string written((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(written, c.line);
  }
}

}  // namespace
}  // namespace host
