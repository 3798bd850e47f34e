// For the peer's own tests: the host's side of a channel, built without the peer's address code.
#ifndef EXTRUN_PEER_TEST_CLIENT_H_
#define EXTRUN_PEER_TEST_CLIENT_H_

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "orb/io/unique_fd.h"
#include "peer/connection.h"

namespace peer::testing {

// The full record length the host passes to connect.
inline constexpr socklen_t kWholeRecord = sizeof(sockaddr_un);

// The length that covers the family, the leading zero byte and `nameText`, and no more.
inline socklen_t NameOnlyLength(const std::string& nameText) {
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + nameText.size());
}

// Connects to the abstract name "<id>.<channelName>.fifo" with `length`; nullopt when refused.
inline std::optional<Connection> ConnectAsHost(const std::string& channelName, std::uint64_t id,
                                               socklen_t length = kWholeRecord) {
  const std::string text = std::to_string(id) + "." + channelName + ".fifo";
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, text.data(), text.size());
  orb::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    return std::nullopt;
  }
  return Connection(std::move(socket));
}

}  // namespace peer::testing

#endif  // EXTRUN_PEER_TEST_CLIENT_H_
