#include "orb/io/descriptor_reserve.h"

#include <sys/socket.h>

#include <utility>

namespace orb {

Mutex& SocketCreation() {
  // Never destroyed: object threads may make sockets while the process ends.
  static Mutex& lock = *new Mutex;
  return lock;
}

DescriptorReserve::DescriptorReserve() {
  const MutexLock lock(mutex);
  Take();
}

bool DescriptorReserve::Held() const {
  const MutexLock lock(mutex);
  return reserve.Valid();
}

void DescriptorReserve::Refill() noexcept {
  const MutexLock lock(mutex);
  if (!lent && !reserve.Valid()) Take();
}

UniqueFd DescriptorReserve::Lend() {
  const MutexLock lock(mutex);
  if (lent || !reserve.Valid()) return {};
  lent = true;
  return std::move(reserve);
}

void DescriptorReserve::Return(UniqueFd socket, UniqueFd kept) noexcept {
  const MutexLock lock(mutex);
  lent = false;
  if (socket.Valid()) {
    reserve = std::move(socket);
    return;
  }
  const MutexLock creation(SocketCreation());
  Take();
  // No other descriptor is free: the one just answered makes room, and no other thread's socket
  // can take it first.
  if (!reserve.Valid() && kept.Valid()) {
    kept.Reset();
    Take();
  }
}

void DescriptorReserve::Take() noexcept {
  reserve.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

}  // namespace orb
