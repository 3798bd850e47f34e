// Test support: the deadlines the tests put on sockets.
#ifndef EXTRUN_ORB_IO_TESTING_SOCKET_DEADLINE_H_
#define EXTRUN_ORB_IO_TESTING_SOCKET_DEADLINE_H_

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace orb::testing {

// Every test waits at most this long for a socket, so that a hang fails instead of stalling.
inline constexpr int kDeadlineSeconds = 10;

// A blocked read or write on `fd` gives up with EAGAIN after the deadline.
inline bool SetDeadline(int fd) {
  const timeval deadline{kDeadlineSeconds, 0};
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof(deadline)) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &deadline, sizeof(deadline)) == 0;
}

// True when `fd` becomes readable (or a listener has a connection) before the deadline.
inline bool WaitReadable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, kDeadlineSeconds * 1000) == 1;
}

}  // namespace orb::testing

#endif  // EXTRUN_ORB_IO_TESTING_SOCKET_DEADLINE_H_
