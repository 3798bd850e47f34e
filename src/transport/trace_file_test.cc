#include "transport/trace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "transport/msg_read_writer.h"
#include "transport/testing/transport_test_support.h"

namespace transport {
namespace {

using ::transport::testing::FileText;
using ::transport::testing::TempPath;

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The text of a regular file (following links); empty for anything else, which is never opened.
std::string RegularText(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) ? FileText(path) : std::string();
}

// The descriptor of this process that has `path` open, or -1.
int DescriptorOf(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == path) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

TEST(TraceFileTest, EachLineLandsAtOnceInAPrivateFileThatIsStartedAfresh) {
  TempPath file;
  TempPath other;
  MsgReadWriter channel(1);
  channel.OpenTrace(file.path);
  ASSERT_TRUE(channel.TraceOpen());
  struct stat status {};
  ASSERT_EQ(::stat(file.path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);

  // Nothing is buffered: each line is in the file before the next call.
  channel.TraceLine("first");
  EXPECT_EQ(FileText(file.path), "first\n");
  channel.TraceLine("Count: 1\n");
  EXPECT_EQ(FileText(file.path), "first\nCount: 1\n\n");

  // A component's child process must not inherit the trace.
  const int fd = DescriptorOf(file.path);
  ASSERT_NE(fd, -1);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);

  // A new trace closes the old one; reopening an existing file of ours empties it.
  channel.OpenTrace(other.path);
  EXPECT_EQ(DescriptorOf(file.path), -1);
  channel.OpenTrace(file.path);
  EXPECT_EQ(FileText(file.path), "");
  channel.TraceLine("again");
  EXPECT_EQ(FileText(file.path), "again\n");
  EXPECT_EQ(FileText(other.path), "");
}

// Two writers of one trace: the second keeps the first's lines, and both add theirs at the end.
TEST(TraceFileTest, ASecondWriterContinuesTheTrace) {
  TempPath file;
  MsgReadWriter first(1);
  MsgReadWriter second(1);
  first.OpenTrace(file.path);
  first.TraceLine("first 1");
  second.OpenTrace(file.path, TraceOpening::kContinue);
  ASSERT_TRUE(second.TraceOpen());
  second.TraceLine("second 1");
  first.TraceLine("first 2");
  EXPECT_EQ(FileText(file.path), "first 1\nsecond 1\nfirst 2\n");
}

// Paths that must leave the trace off, silently, without touching what they lead to.
TEST(TraceFileTest, UnsuitablePathsLeaveTheTraceOff) {
  TempPath made;
  TempPath target;
  const struct {
    const char* name;
    // Prepares the case and returns the trace path; `made` and `target` are its to use.
    std::function<std::string()> prepare;
    bool needsRoot = false;
  } cases[] = {
      {"empty path", [&] { return std::string(); }},
      {"missing directory", [&] { return made.path + "/no/such/dir"; }},
      {"directory",
       [&] {
         std::filesystem::create_directory(made.path);
         return made.path;
       }},
      {"character device", [] { return std::string("/dev/null"); }},
      {"symbolic link to a file",
       [&] {
         WriteFile(target.path, "keep me");
         std::filesystem::create_symlink(target.path, made.path);
         return made.path;
       }},
      {"dangling symbolic link",
       [&] {
         std::filesystem::create_symlink(target.path, made.path);
         return made.path;
       }},
      {"hard link to a file of ours",
       [&] {
         WriteFile(target.path, "keep me");
         std::filesystem::create_hard_link(target.path, made.path);
         return made.path;
       }},
      {"FIFO without a reader",
       [&] {
         EXPECT_EQ(::mkfifo(made.path.c_str(), 0600), 0);
         return made.path;
       }},
      {"file of another user",
       [&] {
         WriteFile(made.path, "keep me");
         EXPECT_EQ(::chown(made.path.c_str(), 65534, 65534), 0);
         return made.path;
       },
       true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.needsRoot && ::geteuid() != 0) continue;
    std::filesystem::remove_all(made.path);
    std::filesystem::remove_all(target.path);
    const std::string path = row.prepare();
    const std::string before = RegularText(path);
    const bool targetExisted = std::filesystem::exists(target.path);

    auto channel = std::make_shared<MsgReadWriter>(1);
    channel->OpenTrace(made.path + ".ok");
    ASSERT_TRUE(channel->TraceOpen());
    // An open that blocked would hang the test; it runs apart and gets a deadline.
    std::promise<void> opened;
    std::future<void> done = opened.get_future();
    std::thread([channel, path, opened = std::move(opened)]() mutable {
      channel->OpenTrace(path);
      opened.set_value();
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    EXPECT_FALSE(channel->TraceOpen());
    channel->TraceLine("must not appear");
    EXPECT_EQ(RegularText(path), before);
    EXPECT_EQ(std::filesystem::exists(target.path), targetExisted);
    EXPECT_EQ(FileText(made.path + ".ok"), "");
    std::filesystem::remove(made.path + ".ok");
  }
  std::filesystem::remove_all(made.path);
}

}  // namespace
}  // namespace transport
