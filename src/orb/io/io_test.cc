#include "orb/io/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "orb/io/error.h"
#include "orb/io/testing/socket_deadline.h"
#include "orb/io/unique_fd.h"

namespace orb {
namespace {

using ::orb::UniqueFd;
using ::orb::testing::SetDeadline;

// `io` and `peer` are the two ends of a stream socketpair; a blocked call on either end fails
// after the deadline.
class SocketPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host ignores SIGPIPE, so writing to a gone peer fails with EPIPE instead.
    previousPipe = ::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    io.Adopt(UniqueFd(ends[0]));
    peer.Reset(ends[1]);
    ASSERT_TRUE(SetDeadline(io.Descriptor()));
    ASSERT_TRUE(SetDeadline(peer.Get()));
  }
  void TearDown() override {
    io.Close();
    ::signal(SIGPIPE, previousPipe);
  }

  IO io;
  UniqueFd peer;
  sighandler_t previousPipe = SIG_DFL;
};

TEST_F(SocketPairTest, WriteSendsAllAndReadReturnsWhatIsThere) {
  EXPECT_EQ(io.Write("hello", 5), 5u);
  char received[8] = {};
  ASSERT_EQ(::read(peer.Get(), received, sizeof(received)), 5);
  EXPECT_EQ(std::string(received, 5), "hello");

  ASSERT_EQ(::write(peer.Get(), "abc", 3), 3);
  char buffer[100];
  EXPECT_EQ(io.Read(buffer, sizeof(buffer)), 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST_F(SocketPairTest, ReadOfNothingAndEndOfStreamBothGiveZero) {
  ASSERT_EQ(::write(peer.Get(), "x", 1), 1);
  char buffer[4];
  EXPECT_EQ(io.Read(buffer, 0), 0u);
  // The pending byte is still there after the empty read.
  EXPECT_EQ(io.Read(buffer, sizeof(buffer)), 1u);
  peer.Reset();
  EXPECT_EQ(io.Read(buffer, sizeof(buffer)), 0u);
}

TEST_F(SocketPairTest, WriteToAGonePeerFailsWithBrokenPipe) {
  peer.Reset();
  try {
    io.Write("data", 4);
    FAIL() << "Write did not throw";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.code, 46);
    EXPECT_EQ(error.nativeCode, EPIPE);
    const std::string text = error.what();
    EXPECT_EQ(text.rfind("[orb/io/io.h:", 0), 0u) << text;
    EXPECT_EQ(MessageWithoutLocation(error),
              "Unable to write to IO object: Broken pipe [Errno = 32]. ORB system error code 46: "
              "Broken pipe");
  }
}

// On a descriptor that is not open every call fails, which also shows that a write of no bytes
// still reaches the system.
TEST(IOTest, CallsOnAClosedDescriptorFailWithBadDescriptor) {
  struct Case {
    const char* name;
    std::function<void(IO&)> call;
    const char* text;
  };
  const Case kCases[] = {
      {"write of 0 bytes", [](IO& io) { io.Write("", 0); },
       "Unable to write to IO object: Bad file descriptor [Errno = 9]. ORB system error code 8: "
       "Bad file descriptor"},
      {"read",
       [](IO& io) {
         char byte;
         io.Read(&byte, 1);
       },
       "Unable to read from IO object: Bad file descriptor [Errno = 9]. ORB system error code 8: "
       "Bad file descriptor"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    IO io;
    try {
      row.call(io);
      ADD_FAILURE() << "no exception";
    } catch (const SystemError& error) {
      EXPECT_EQ(error.code, 8);
      EXPECT_EQ(error.nativeCode, EBADF);
      EXPECT_EQ(std::string(error.what()).rfind("[orb/io/io.h:", 0), 0u) << error.what();
      EXPECT_EQ(MessageWithoutLocation(error), row.text);
    }
  }
}

TEST_F(SocketPairTest, WriteOfNothingReturnsZero) { EXPECT_EQ(io.Write(nullptr, 0), 0u); }

TEST_F(SocketPairTest, CloseEndsTheStreamOnce) {
  io.Close();
  EXPECT_EQ(io.Descriptor(), -1);
  char byte;
  EXPECT_EQ(::read(peer.Get(), &byte, 1), 0);
  io.Close();
  EXPECT_EQ(io.Descriptor(), -1);
}

bool IsOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

// The descriptor is owned: an object that goes without Close still closes it, once.
TEST(IOOwnershipTest, TheDestructorClosesWhatIsStillHeld) {
  int descriptor = -1;
  {
    IO owner;
    owner.Adopt(UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
    descriptor = owner.Descriptor();
    ASSERT_NE(descriptor, -1);
  }
  EXPECT_FALSE(IsOpen(descriptor)) << "the descriptor outlived its owner";
}

TEST(UniqueFdTest, OneOwnerClosesOnceAndReleaseHandsOver) {
  UniqueFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int descriptor = first.Get();
  ASSERT_TRUE(first.Valid());

  UniqueFd second = std::move(first);
  EXPECT_EQ(first.Get(), -1);
  EXPECT_EQ(second.Get(), descriptor);
  EXPECT_TRUE(IsOpen(descriptor));

  const int released = second.Release();
  EXPECT_EQ(released, descriptor);
  EXPECT_FALSE(second.Valid());
  EXPECT_TRUE(IsOpen(descriptor)) << "Release closed the descriptor";

  second.Reset(released);
  second.Reset();
  EXPECT_FALSE(IsOpen(descriptor)) << "Reset left the descriptor open";
}

void IgnoreSignal(int) {}

// Sends SIGUSR1 to a thread over and over while it lives. The handler is installed without
// SA_RESTART, so a blocked read or write comes back early: short when it had moved some bytes,
// EINTR when it had not.
class Interrupter {
 public:
  explicit Interrupter(pthread_t target) {
    struct sigaction action = {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &previous);
    thread = std::thread([this, target] {
      while (!done.load()) {
        ::pthread_kill(target, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  ~Interrupter() {
    done.store(true);
    thread.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
  }

 private:
  struct sigaction previous = {};
  std::atomic<bool> done{false};
  std::thread thread;
};

TEST_F(SocketPairTest, WriteGoesOnAfterShortAndInterruptedWrites) {
  constexpr std::size_t kSize = 8 << 20;
  std::vector<char> data(kSize);
  for (std::size_t i = 0; i < kSize; ++i) data[i] = static_cast<char>(i * 7 + i / 4096);

  // Drains in small pieces with pauses, so the writer blocks again and again.
  std::vector<char> received;
  received.reserve(kSize);
  std::thread drainer([&] {
    char piece[16384];
    for (int reads = 1; received.size() < kSize; ++reads) {
      const ssize_t count = ::read(peer.Get(), piece, sizeof(piece));
      if (count <= 0) return;
      received.insert(received.end(), piece, piece + count);
      if (reads % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  std::uint64_t written = 0;
  {
    Interrupter interrupter(::pthread_self());
    try {
      written = io.Write(data.data(), data.size());
    } catch (const SystemError& error) {
      ADD_FAILURE() << error.what();
    }
  }
  // The drainer sees the end of the stream at once if the write stopped early.
  ::shutdown(io.Descriptor(), SHUT_WR);
  drainer.join();
  EXPECT_EQ(written, kSize);
  ASSERT_EQ(received.size(), kSize);
  EXPECT_TRUE(received == data) << "the bytes arrived changed or out of order";
}

TEST_F(SocketPairTest, ReadWaitsOnThroughInterruptions) {
  char buffer[16] = {};
  std::size_t count = 0;
  {
    Interrupter interrupter(::pthread_self());
    std::thread sender([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ASSERT_EQ(::write(peer.Get(), "late", 4), 4);
    });
    try {
      count = io.Read(buffer, sizeof(buffer));
    } catch (const SystemError& error) {
      ADD_FAILURE() << error.what();
    }
    sender.join();
  }
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::string(buffer, 4), "late");
}

}  // namespace
}  // namespace orb
