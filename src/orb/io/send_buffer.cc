#include "orb/io/send_buffer.h"

#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orb {
namespace {

// Whether the process may set SO_SNDBUFFORCE. Asked first rather than tried, so that a process
// without the capability leaves no denied capability check in a security module's audit log.
bool MayForceBuffers() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32))) != 0;
}

int SendBufferOf(int socket) {
  int size = 0;
  socklen_t length = sizeof size;
  if (::getsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0) return 0;
  return size;
}

}  // namespace

void EnlargeSendBuffer(int socket, int size) noexcept {
  if (::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0 &&
      SendBufferOf(socket) >= 2 * size) {
    return;
  }
  // Capped by net.core.wmem_max. The kernel wants the capability in the initial user namespace,
  // which a container's root may lack although capget reports it: a refusal keeps what SO_SNDBUF
  // gave.
  if (MayForceBuffers()) ::setsockopt(socket, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size);
}

}  // namespace orb
