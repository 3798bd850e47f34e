// orb::Channel: the client end of a local stream socket in the abstract namespace.
#ifndef EXTRUN_ORB_IPC_CHANNEL_H_
#define EXTRUN_ORB_IPC_CHANNEL_H_

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "orb/io/descriptor_reserve.h"
#include "orb/io/error.h"
#include "orb/io/io.h"
#include "orb/io/send_buffer.h"
#include "orb/io/unique_fd.h"

namespace orb {

// connect always passes the whole record, so all 108 bytes of sun_path, trailing zeros
// included, are the abstract name the listener must have bound.
inline constexpr socklen_t kAddressLength = sizeof(sockaddr_un);
static_assert(kAddressLength == 110);

// The most bytes of sun_path that a SocketName (leading zero byte included) and one
// terminating zero byte may fill: a name text of up to 105 bytes.
inline constexpr std::size_t kMaxSocketNameSize = 107;

// A zero byte, then "<id>.<channelName>.fifo"; the size counts the zero byte.
std::string SocketName(std::string_view channelName, std::uint64_t id);

// A channel connects to a socket that the platform has bound and listens on; it never binds,
// listens or accepts. Connect's texts name this header as the throw site, so its body stays here.
class Channel : public IO {
 public:
  // One connection attempt, on a channel that holds no descriptor; throws SystemError. It never
  // waits: a listener that cannot take the connection now fails it with EAGAIN. A failure
  // after the socket exists leaves its descriptor held, for the caller to Close.
  void Connect(std::string_view channelName, std::uint64_t id);
  // Connect on `socket` instead of a new one: a non-blocking AF_UNIX stream socket, connected
  // to nothing. It is held from the start, also after a failure; after a failed connect it is
  // still connected to nothing and can be released for another attempt on the same descriptor.
  void ConnectWith(UniqueFd socket, std::string_view channelName, std::uint64_t id);

 private:
  // The name of the channel, or throws when it does not fit into sun_path with a terminating
  // zero byte.
  static std::string FittingName(std::string_view channelName, std::uint64_t id);
  // Steps 3 to 5 of Connect, on the socket held.
  void ConnectHeld(const std::string& name);
};

inline std::string Channel::FittingName(std::string_view channelName, std::uint64_t id) {
  std::string name = SocketName(channelName, id);
  if (name.size() + 1 > kMaxSocketNameSize) {
    throw ErrnoError(__FILE__, __LINE__, "Socket path name is too long", ENAMETOOLONG);
  }
  return name;
}

inline void Channel::Connect(std::string_view channelName, std::uint64_t id) {
  // 1. The name must fit into sun_path with a terminating zero byte.
  const std::string name = FittingName(channelName, id);

  // 2. fd takes the result at once, -1 included. The socket connects without blocking: a
  // listener whose backlog is full (one that never accepts) fails the attempt at once instead of
  // holding it for ever.
  {
    const MutexLock creation(SocketCreation());
    fd.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  }
  if (!fd.Valid()) {
    const int error = errno;
    throw ErrnoError(__FILE__, __LINE__, "Unable to create a socket", error);
  }
  ConnectHeld(name);
}

inline void Channel::ConnectWith(UniqueFd socket, std::string_view channelName, std::uint64_t id) {
  fd = std::move(socket);
  ConnectHeld(FittingName(channelName, id));
}

inline void Channel::ConnectHeld(const std::string& name) {
  // 3. The option is set for the platform's sake; the host sends and reads no credentials.
  const int one = 1;
  if (::setsockopt(fd.Get(), SOL_SOCKET, SO_PASSCRED, &one, sizeof(one)) == -1) {
    const int error = errno;
    throw ErrnoError(__FILE__, __LINE__, "Unable to set SO_PASSCRED option for the socket", error);
  }
  // A large reply crosses in one round instead of several (see EnlargeSendBuffer); never fails.
  EnlargeSendBuffer(fd.Get());

  // 4. The address record is zeroed, so the name's trailing zero byte is already there.
  sockaddr_un address;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.data(), name.size());
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), kAddressLength) == -1) {
    const int error = errno;
    throw ErrnoError(__FILE__, __LINE__, "Unable to connect to the server socket", error);
  }
  // Reads and writes block, as on any channel.
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags == -1 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) == -1) {
    const int error = errno;
    throw ErrnoError(__FILE__, __LINE__, "Unable to connect to the server socket", error);
  }

  // 5. Any local user can bind an abstract name, so only a listener of this user or of root is
  // trusted with the host's messages.
  ucred peer{};
  socklen_t peerSize = sizeof(peer);
  if (::getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == -1) {
    const int error = errno;
    throw ErrnoError(__FILE__, __LINE__, "Unable to read the owner of the server socket", error);
  }
  if (peer.uid != ::geteuid() && peer.uid != 0) {
    throw ErrnoError(__FILE__, __LINE__,
                     "Unable to accept the server socket: its owner (uid " +
                         std::to_string(peer.uid) + ") is not trusted",
                     EACCES);
  }
}

}  // namespace orb

#endif  // EXTRUN_ORB_IPC_CHANNEL_H_
