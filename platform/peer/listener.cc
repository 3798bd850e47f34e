#include "peer/listener.h"

#include <sys/socket.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "orb/io/error.h"
#include "orb/io/send_buffer.h"
#include "peer/socket_address.h"
#include "peer/wait_readable.h"

namespace peer {
namespace {

constexpr int kBacklog = 16;

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

Listener::Listener(std::string channelName, std::uint64_t id)
    : channelName_(std::move(channelName)), id_(id) {
  const sockaddr_un address = AbstractAddress(channelName_, id_);
  // Non-blocking, so that a connection withdrawn between poll and accept cannot block Accept.
  socket_.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket_.Valid()) ThrowErrno("socket");
  if (::bind(socket_.Get(), reinterpret_cast<const sockaddr*>(&address), kAddressLength) != 0) {
    ThrowErrno("bind " + SocketNameText(channelName_, id_));
  }
  if (::listen(socket_.Get(), kBacklog) != 0) ThrowErrno("listen");
}

std::optional<Connection> Listener::Accept(Duration timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (socket_.Valid() && WaitReadable(socket_.Get(), deadline)) {
    // The accepted socket blocks (Linux does not pass O_NONBLOCK on); its reads poll first.
    orb::UniqueFd accepted(orb::RetryOnInterrupt(
        [&] { return ::accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC); }));
    if (accepted.Valid()) {
      // The buffer is not inherited from the listener. It limits the requests' direction as the
      // host's own limits the replies'.
      orb::EnlargeSendBuffer(accepted.Get());
      return Connection(std::move(accepted));
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED) {
      ThrowErrno("accept");
    }
  }
  return std::nullopt;
}

}  // namespace peer
