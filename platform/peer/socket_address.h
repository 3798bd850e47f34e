// The abstract socket address of a channel, byte for byte as the host connects to it.
#ifndef EXTRUN_PEER_SOCKET_ADDRESS_H_
#define EXTRUN_PEER_SOCKET_ADDRESS_H_

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace peer {

// The host always passes the whole record, so all 108 bytes of sun_path, trailing zeros
// included, form the name; a listener bound with a shorter length is never reached.
inline constexpr socklen_t kAddressLength = sizeof(sockaddr_un);
static_assert(kAddressLength == 110);

// `id` in decimal, ".", `channelName`, ".fifo".
std::string SocketNameText(std::string_view channelName, std::uint64_t id);

// A zeroed record with AF_UNIX, a zero byte at sun_path[0] and the name text after it. Throws
// std::length_error when the text does not fit in the 107 bytes behind the leading zero.
sockaddr_un AbstractAddress(std::string_view channelName, std::uint64_t id);

}  // namespace peer

#endif  // EXTRUN_PEER_SOCKET_ADDRESS_H_
