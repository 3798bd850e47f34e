#include "transport/append_mapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "transport/testing/transport_test_support.h"

namespace transport {
namespace {

using ::transport::testing::TempPath;

constexpr char kStop[] = "STOP";

std::size_t BuildStop(char* out) {
  const std::uint32_t size = sizeof kStop - 1;
  std::memcpy(out, &size, 4);
  std::memcpy(out + 4, kStop, size);
  return 4 + size;
}

// A record of thread `thread`, its `number`th: the size, the thread and number, then `length`
// bytes that follow from them.
char Filler(std::uint32_t thread, std::uint32_t number, std::size_t i) {
  return static_cast<char>((thread * 31 + number * 7 + i) % 251);
}

// Four threads append records of many sizes at once into a file that may grow only to 6 MiB,
// in a child process (the limit and its signal stay there). Answers the child's exit status.
int FillUntilNoRoom(const std::string& path) {
  const pid_t child = ::fork();
  if (child != 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  }
  // Growing past the limit fails with EFBIG instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  const struct rlimit limit = {6 << 20, 6 << 20};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
  orb::UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  AppendMapping mapping;
  if (!mapping.Open(std::move(file), 0, BuildStop)) _exit(3);
  std::vector<std::thread> threads;
  for (std::uint32_t thread = 0; thread < 4; ++thread) {
    threads.emplace_back([&mapping, thread] {
      std::vector<char> payload;
      for (std::uint32_t number = 0;; ++number) {
        const std::size_t length = (number * 7919 + thread * 104729) % (300 * 1024);
        payload.resize(length);
        for (std::size_t i = 0; i < length; ++i) payload[i] = Filler(thread, number, i);
        char header[12];
        const std::uint32_t size = static_cast<std::uint32_t>(8 + length);
        std::memcpy(header, &size, 4);
        std::memcpy(header + 4, &thread, 4);
        std::memcpy(header + 8, &number, 4);
        const AppendMapping::Part parts[] = {{header, sizeof header}, {payload.data(), length}};
        if (!mapping.Append(parts, 2, true)) return;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  mapping.Close();
  _exit(0);
}

// Records of concurrent threads each take their place whole; once the file can grow no more,
// the stop record follows the last of them and the file ends with it.
TEST(AppendMappingTest, RecordsStayWholeAndTheStopRecordEndsAFileThatCannotGrow) {
  TempPath file;
  ASSERT_EQ(FillUntilNoRoom(file.path), 0);
  std::ifstream in(file.path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), std::size_t{3} << 20);
  ASSERT_LE(bytes.size(), std::size_t{6} << 20);

  std::size_t at = 0;
  std::size_t records = 0;
  bool stopped = false;
  while (at + 4 <= bytes.size() && !stopped) {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at, 4);
    ASSERT_LE(at + 4 + size, bytes.size()) << "record at " << at;
    const std::string_view body(bytes.data() + at + 4, size);
    if (body == kStop) {
      stopped = true;
    } else {
      ASSERT_GE(size, 8u) << "record at " << at;
      std::uint32_t thread = 0;
      std::uint32_t number = 0;
      std::memcpy(&thread, body.data(), 4);
      std::memcpy(&number, body.data() + 4, 4);
      for (std::size_t i = 8; i < size; ++i) {
        ASSERT_EQ(body[i], Filler(thread, number, i - 8)) << "record at " << at;
      }
      ++records;
    }
    at += 4 + size;
  }
  EXPECT_TRUE(stopped);
  EXPECT_GT(records, 0u);
  EXPECT_EQ(at, bytes.size());
}

}  // namespace
}  // namespace transport
