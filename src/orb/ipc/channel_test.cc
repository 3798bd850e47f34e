#include "orb/ipc/channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "orb/io/error.h"
#include "orb/io/testing/as_nobody.h"
#include "orb/io/testing/send_buffer_limit.h"
#include "orb/io/testing/socket_deadline.h"
#include "orb/io/unique_fd.h"

namespace orb {
namespace {

using ::orb::UniqueFd;
using ::orb::testing::ExitStatusOf;
using ::orb::testing::ForkAsNobody;
using ::orb::testing::SendBufferOf;
using ::orb::testing::SetDeadline;
using ::orb::testing::UnforcedSendBuffer;
using ::orb::testing::WaitReadable;

// Each test process has its own id, so parallel tests never meet at one name.
std::uint64_t TestId() { return static_cast<std::uint64_t>(::getpid()); }

// Copies without a length check, so the name must fit into the 108 bytes of sun_path. Zeroing
// first matters: when the whole record is bound, the bytes after the name belong to it.
sockaddr_un AddressOf(const std::string& socketName) {
  sockaddr_un address;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketName.data(), socketName.size());
  return address;
}

// A listener bound to `socketName` with the address length `length`, or -1.
int ListenAt(const std::string& socketName, socklen_t length) {
  const sockaddr_un address = AddressOf(socketName);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd == -1) return -1;
  // The backlog lets Connect finish before anyone accepts, so one thread can connect first and
  // accept afterwards.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Accepts one connection, or gives -1 when none comes before the deadline.
UniqueFd AcceptOne(int listener) {
  // A timeout and a failed accept4 both reach the caller as -1. The deadline set on the accepted
  // end keeps a later read from hanging.
  if (!WaitReadable(listener)) return UniqueFd();
  UniqueFd accepted(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  SetDeadline(accepted.Get());
  return accepted;
}

TEST(SocketNameTest, ZeroByteThenIdNameAndFifo) {
  struct Case {
    const char* name;
    std::string channelName;
    std::uint64_t id;
    std::string expected;
  };
  // Lengths are explicit because a zero byte would end a C string: 1 + 10 bytes of "7.ctl.fifo"
  // make 11. Each literal is split after "\0", since "\07" would be read as one octal escape.
  const Case kCases[] = {
      {"control", "ctl", 7,
       std::string("\0"
                   "7.ctl.fifo",
                   11)},
      {"empty name", "", 7,
       std::string("\0"
                   "7..fifo",
                   8)},
      {"id zero", "obj", 0,
       std::string("\0"
                   "0.obj.fifo",
                   11)},
      {"largest id", "c", std::numeric_limits<std::uint64_t>::max(),
       std::string("\0"
                   "18446744073709551615.c.fifo",
                   28)},
      {"zero byte in the name", std::string("a\0b", 3), 12,
       std::string("\0"
                   "12.a\0b.fifo",
                   12)},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SocketName(row.channelName, row.id), row.expected);
  }
}

TEST(ChannelTest, ConnectsToAListenerThatBoundTheWholeRecord) {
  struct Case {
    const char* name;
    std::string channelName;
    std::uint64_t id;
  };
  // Id 7 is not this process's own: the pid inside the name keeps the 98-byte one unique.
  std::string longest = std::to_string(TestId());
  // With id 7 the text is 2 + 98 + 5 = 105 bytes; the leading and the terminating zero byte bring
  // it to 107, exactly kMaxSocketNameSize.
  longest.resize(98, 'n');
  const Case kCases[] = {
      {"ordinary name", "ctl", TestId()},
      {"empty name", "", TestId()},
      {"98 bytes, 105 with id 7", longest, 7},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    const std::string& channelName = row.channelName;
    const std::uint64_t id = row.id;
    UniqueFd listener(ListenAt(SocketName(channelName, id), kAddressLength));
    ASSERT_NE(listener.Get(), -1) << std::strerror(errno);

    Channel channel;
    try {
      channel.Connect(channelName, id);
    } catch (const SystemError& error) {
      ADD_FAILURE() << error.what();
      continue;
    }
    UniqueFd accepted = AcceptOne(listener.Get());
    ASSERT_NE(accepted.Get(), -1);

    int passCredentials = 0;
    socklen_t size = sizeof(passCredentials);
    ASSERT_EQ(::getsockopt(channel.Descriptor(), SOL_SOCKET, SO_PASSCRED, &passCredentials, &size),
              0);
    EXPECT_EQ(passCredentials, 1);
    EXPECT_EQ(::fcntl(channel.Descriptor(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    // Written before the read starts, so the four bytes are already queued and one read takes them
    // all.
    EXPECT_EQ(channel.Write("ping", 4), 4u);
    char buffer[4];
    ASSERT_EQ(::read(accepted.Get(), buffer, sizeof(buffer)), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    channel.Close();
  }
}

// The same text bound with a shorter address length is another abstract name.
TEST(ChannelTest, ListenerWithShorterAddressIsNotFoundAndFdIsKept) {
  const std::string channelName = "short";
  const std::string socketName = SocketName(channelName, TestId());
  // The length ends right after the name. For pid 4242 the name has 16 bytes and the length is 18,
  // while Connect asks for all 110; nobody bound that padded name, so the kernel refuses the
  // connection.
  UniqueFd listener(ListenAt(
      socketName, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketName.size())));
  ASSERT_NE(listener.Get(), -1) << std::strerror(errno);

  Channel channel;
  try {
    channel.Connect(channelName, TestId());
    FAIL() << "Connect did not throw";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.code, 13);
    EXPECT_EQ(error.nativeCode, ECONNREFUSED);
    // rfind from position 0 is a starts-with test: the location must name the header, where
    // Connect's body is.
    EXPECT_EQ(std::string(error.what()).rfind("[orb/ipc/channel.h:", 0), 0u) << error.what();
    EXPECT_EQ(MessageWithoutLocation(error),
              "Unable to connect to the server socket. ORB system error code 13: Connection "
              "refused");
  }
  // Kept because the channel reports -1 after Close, and the number is needed to see that the
  // descriptor itself was closed.
  const int kept = channel.Descriptor();
  ASSERT_NE(kept, -1);
  EXPECT_NE(::fcntl(kept, F_GETFD), -1);
  channel.Close();
  EXPECT_EQ(channel.Descriptor(), -1);
  EXPECT_EQ(::fcntl(kept, F_GETFD), -1);
  channel.Close();
  EXPECT_EQ(channel.Descriptor(), -1);
}

// The text has 2 + 99 + 5 = 106 bytes; with both zero bytes that is 108, one over the limit.
// Connect throws before it touches fd, which therefore still holds -1.
TEST(ChannelTest, NameOf106BytesIsRefusedBeforeAnySocket) {
  Channel channel;
  try {
    channel.Connect(std::string(99, 'n'), 7);
    FAIL() << "Connect did not throw";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.code, 28);
    EXPECT_EQ(error.nativeCode, 36);
    EXPECT_EQ(std::string(error.what()).rfind("[orb/ipc/channel.h:", 0), 0u) << error.what();
    EXPECT_EQ(MessageWithoutLocation(error),
              "Socket path name is too long. ORB system error code 28: Name too long");
  }
  EXPECT_EQ(channel.Descriptor(), -1);
}

TEST(ChannelTest, ListenerOfAnotherUserIsRejectedAndFdIsKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
  const std::string channelName = "untrusted";
  // Built before the fork: in the child getpid differs, so TestId there would give another name.
  const std::string socketName = SocketName(channelName, TestId());

  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
  // Each side closes the ends it does not use. A child still holding release[1] would never see
  // its own read end, and a parent still holding ready[1] would not notice a child that died
  // early.
  const pid_t child = ForkAsNobody([&] {
    ::close(ready[0]);
    ::close(release[1]);
    // SO_PEERCRED reports the credentials in force at listen, so the listener is created after the
    // drop to nobody.
    const int listener = ListenAt(socketName, kAddressLength);
    if (listener == -1) return 1;
    if (::write(ready[1], "r", 1) != 1) return 2;
    // Holds the listener until the parent closes its end.
    char byte;
    while (::read(release[0], &byte, 1) > 0) {
    }
    return 0;
  });
  ASSERT_NE(child, -1);
  ::close(ready[1]);
  ::close(release[0]);
  UniqueFd readyEnd(ready[0]);
  UniqueFd releaseEnd(release[1]);
  char byte;
  // poll also returns when the pipe's last writer is gone, so a child that failed ends the wait at
  // once and the read below gives 0.
  ASSERT_TRUE(WaitReadable(readyEnd.Get()));
  ASSERT_EQ(::read(readyEnd.Get(), &byte, 1), 1) << "the child could not listen";

  Channel channel;
  try {
    channel.Connect(channelName, TestId());
    // FAIL would return here and leave the child neither released nor reaped.
    ADD_FAILURE() << "Connect did not throw";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.nativeCode, EACCES);
    EXPECT_EQ(std::string(error.what()).rfind("[orb/ipc/channel.h:", 0), 0u) << error.what();
    EXPECT_EQ(MessageWithoutLocation(error),
              "Unable to accept the server socket: its owner (uid 65534) is not trusted. ORB "
              "system error code 2: Permission denied");
  }
  EXPECT_NE(channel.Descriptor(), -1);
  EXPECT_NE(::fcntl(channel.Descriptor(), F_GETFD), -1);
  channel.Close();

  // Closing the write end ends the child's read loop; waiting first would last until the alarm.
  releaseEnd.Reset();
  EXPECT_EQ(ExitStatusOf(child), 0);
}

TEST(ChannelTest, ListenerOfRootIsTrustedByAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  const std::string channelName = "root-owned";
  UniqueFd listener(ListenAt(SocketName(channelName, TestId()), kAddressLength));
  ASSERT_NE(listener.Get(), -1) << std::strerror(errno);

  const std::uint64_t id = TestId();
  // The roles are swapped: the child's euid is 65534 and the peer's uid is 0, so Connect succeeds
  // only through its exception for root. The id was taken before the fork for the same reason as
  // above.
  const pid_t child = ForkAsNobody([&] {
    Channel channel;
    try {
      channel.Connect(channelName, id);
    } catch (const SystemError&) {
      return 1;
    }
    channel.Close();
    return 0;
  });
  ASSERT_NE(child, -1);
  // The connection stays in the backlog even if the child has already closed its end, so the order
  // of the two does not matter.
  UniqueFd accepted = AcceptOne(listener.Get());
  EXPECT_NE(accepted.Get(), -1);
  EXPECT_EQ(ExitStatusOf(child), 0);
}

// The send buffer is EnlargeSendBuffer's (see send_buffer_test.cc): all that was asked for, or what
// SO_SNDBUF grants a process that may not force it.
TEST(ChannelTest, SocketHasTheChannelsSendBuffer) {
  const int unforced = UnforcedSendBuffer();
  if (unforced == 0) GTEST_SKIP() << "net.core.wmem_max cannot be read";
  const std::string channelName = "buffered";
  UniqueFd listener(ListenAt(SocketName(channelName, TestId()), kAddressLength));
  ASSERT_NE(listener.Get(), -1) << std::strerror(errno);

  Channel channel;
  ASSERT_NO_THROW(channel.Connect(channelName, TestId()));
  EXPECT_NE(AcceptOne(listener.Get()).Get(), -1);
  const int size = SendBufferOf(channel.Descriptor());
  EXPECT_TRUE(size == 2 * kChannelSendBuffer || size == unforced) << size;
}

}  // namespace
}  // namespace orb
