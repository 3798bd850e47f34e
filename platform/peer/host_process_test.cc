/*
 * Runs real shell children through HostProcess and checks how they end, what they inherit and
 * where their streams go. A test puts its action or check into the script and reads the outcome
 * back through Wait, as an exit status or a signal, or from files the child wrote. Waits are
 * bounded, so a child that hangs gives a failed expectation and is then killed when it goes out of
 * scope.
 */
#include "peer/host_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "orb/io/unique_fd.h"

namespace peer {
namespace {

using namespace std::chrono_literals;

// An absolute path, which also lets a test take PATH away from the child and still start it.
const LaunchOptions kShell{.program = "/bin/sh"};

TEST(HostProcessTest, ReportsHowTheChildEnded) {
  struct Case {
    const char* name;
    const char* script;
    ExitInfo expected;
  };
  // Members left out keep their ExitInfo defaults, so the exit case also demands no signal, and
  // the signal case demands exited false and status 0. `$$` is the shell's own pid.
  const Case cases[] = {
      {"exit status", "exit 3", {.exited = true, .status = 3}},
      {"own signal", "kill -TERM $$", {.signaled = true, .signal = SIGTERM}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostProcess child({"-c", c.script}, kShell);
    const ExitInfo info = child.Wait(10s);
    EXPECT_EQ(info.exited, c.expected.exited);
    EXPECT_EQ(info.status, c.expected.status);
    EXPECT_EQ(info.signaled, c.expected.signaled);
    EXPECT_EQ(info.signal, c.expected.signal);
    EXPECT_FALSE(info.timedOut);
    // Wait has reaped the child here, and the system may give its pid to another process, which a
    // late signal would then hit.
    EXPECT_FALSE(child.Signal(SIGTERM)) << "a reaped child takes no signal";
  }
}

TEST(HostProcessTest, WaitGivesUpAndDestructionKillsAndReaps) {
  pid_t pid = -1;
  {
    // With exec the sleep takes over the shell's pid, so the kill on destruction reaches it and no
    // grandchild lives on for 30 seconds.
    HostProcess child({"-c", "exec sleep 30"}, kShell);
    pid = child.Pid();
    EXPECT_TRUE(child.Wait(50ms).timedOut);
  }
  // Signal 0 only asks whether the pid exists. A killed child that nobody reaped would still exist
  // as a zombie, so ESRCH proves both steps.
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_EQ(errno, ESRCH);
}

TEST(HostProcessTest, SignalEndsTheChild) {
  HostProcess child({"-c", "exec sleep 30"}, kShell);
  ASSERT_TRUE(child.Signal(SIGQUIT));
  const ExitInfo info = child.Wait(10s);
  EXPECT_TRUE(info.signaled);
  EXPECT_EQ(info.signal, SIGQUIT);
}

// Each check exits with its own status so that a failure names itself.
TEST(HostProcessTest, ChildGetsItsEnvironmentDirectoryAndNoOtherDescriptors) {
  // Opened without O_CLOEXEC so that an ordinary exec would pass it on; otherwise check 13 would
  // prove nothing.
  orb::UniqueFd inheritable(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(inheritable.Valid());
  const std::string inherited = "/proc/self/fd/" + std::to_string(inheritable.Get());
  // The shell may give itself a PATH, so the second check reads the environment handed over at
  // exec, whose entries end in zero bytes (hence -z).
  const std::string script =
      "[ \"$PEER_TEST_VALUE\" = set ] || exit 10; "
      "! grep -qz ^PATH= /proc/$$/environ || exit 11; "
      "[ \"$(pwd)\" = / ] || exit 12; "
      "[ ! -e " +
      inherited + " ] || exit 13";
  LaunchOptions options = kShell;
  options.environment = {{"PEER_TEST_VALUE", "set"}, {"PATH", std::nullopt}};
  options.workingDirectory = "/";
  HostProcess child({"-c", script}, options);
  const ExitInfo info = child.Wait(10s);
  EXPECT_TRUE(info.exited);
  EXPECT_EQ(info.status, 0);
}

// Output and error land in files created for them (emptied when they were there), input comes
// from its file; the test's own streams are left alone.
TEST(HostProcessTest, StandardStreamsAreTheFilesNamed) {
  char directory[] = "/tmp/extrun-peer-test-XXXXXX";
  // mkdtemp writes the final name over the X's, so the template has to be a writable array.
  ASSERT_NE(::mkdtemp(directory), nullptr);
  const std::string in = std::string(directory) + "/in";
  const std::string out = std::string(directory) + "/out";
  const std::string err = std::string(directory) + "/err";
  std::ofstream(in) << "line\n";
  // The old text is longer than the 9 bytes of "out line\n", so a file opened without emptying
  // would keep a tail and fail the comparison.
  std::ofstream(out) << "what was there before, longer than the output\n";
  LaunchOptions options = kShell;
  options.standardInput = in;
  options.standardOutput = out;
  options.standardError = err;
  HostProcess child({"-c", "read word; echo \"out $word\"; echo \"err $word\" >&2"}, options);
  const ExitInfo info = child.Wait(10s);
  EXPECT_TRUE(info.exited);
  EXPECT_EQ(info.status, 0);
  const auto contents = [](const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  };
  EXPECT_EQ(contents(out), "out line\n");
  EXPECT_EQ(contents(err), "err line\n");
  struct stat status {};
  ASSERT_EQ(::stat(err.c_str(), &status), 0);
  // The error file did not exist before, so these are the permissions it was created with; the
  // mask drops the file type bits.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  for (const std::string& path : {in, out, err}) ::unlink(path.c_str());
  ::rmdir(directory);
}

TEST(HostProcessTest, MissingProgramThrows) {
  if (std::getenv("EXTRUN_TEST_EMULATOR") != nullptr) {
    GTEST_SKIP() << "qemu-user runs posix_spawn's vfork as a plain fork, so a failed exec "
                    "reaches the caller as exit status 127, not as an error";
  }
  EXPECT_THROW(HostProcess({}, {.program = "/nonexistent/extrun"}), std::system_error);
}

}  // namespace
}  // namespace peer
