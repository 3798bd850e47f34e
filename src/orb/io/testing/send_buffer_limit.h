// Test support: the send buffer a channel's socket is given without the right to force it.
#ifndef EXTRUN_ORB_IO_TESTING_SEND_BUFFER_LIMIT_H_
#define EXTRUN_ORB_IO_TESTING_SEND_BUFFER_LIMIT_H_

#include <sys/socket.h>

#include <algorithm>
#include <fstream>

#include "orb/io/send_buffer.h"

namespace orb::testing {

// The send buffer that `fd` reports, or -1.
inline int SendBufferOf(int fd) {
  int size = 0;
  socklen_t length = sizeof size;
  return ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &length) == 0 ? size : -1;
}

// net.core.wmem_max, or 0 when it cannot be read.
inline int SendBufferLimit() {
  int limit = 0;
  std::ifstream("/proc/sys/net/core/wmem_max") >> limit;
  return limit;
}

// What SO_SNDBUF alone grants `size` as getsockopt reports it: twice the size asked for, capped at
// net.core.wmem_max; 0 when the limit cannot be read.
inline int UnforcedSendBuffer(int size = kChannelSendBuffer) {
  return 2 * std::min(size, SendBufferLimit());
}

}  // namespace orb::testing

#endif  // EXTRUN_ORB_IO_TESTING_SEND_BUFFER_LIMIT_H_
