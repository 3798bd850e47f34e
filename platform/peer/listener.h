// The platform's listening end of one channel.
#ifndef EXTRUN_PEER_LISTENER_H_
#define EXTRUN_PEER_LISTENER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "orb/io/unique_fd.h"
#include "peer/connection.h"
#include "peer/timeouts.h"

namespace peer {

// Binds and listens on the abstract name of AbstractAddress (socket_address.h) with the full
// address length, where the host connects. Descriptors are close-on-exec, so a started host
// never inherits them.
class Listener {
 public:
  // Throws std::system_error when the socket cannot be bound (the name is taken, for one) and
  // std::length_error for a name that does not fit.
  Listener(std::string channelName, std::uint64_t id);
  Listener(Listener&&) noexcept = default;
  Listener& operator=(Listener&&) noexcept = default;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() = default;

  // The next connection, or nullopt when none comes by the deadline.
  std::optional<Connection> Accept(Duration timeout = kDefaultTimeout);

  // Stops listening; the name is free again and later connection attempts are refused.
  void Close() { socket_.Reset(); }

  const std::string& ChannelName() const { return channelName_; }
  std::uint64_t Id() const { return id_; }
  int Fd() const { return socket_.Get(); }

 private:
  std::string channelName_;
  std::uint64_t id_;
  orb::UniqueFd socket_;
};

}  // namespace peer

#endif  // EXTRUN_PEER_LISTENER_H_
