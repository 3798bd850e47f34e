#include "orb/io/descriptor_reserve.h"

#include <fcntl.h>

#include <utility>

namespace orb {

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

bool DescriptorReserve::Lend() {
  const MutexLock lock(mutex);
  if (lent || !reserve.Valid()) return false;
  reserve.Reset();
  lent = true;
  return true;
}

void DescriptorReserve::Return(UniqueFd kept) noexcept {
  const MutexLock lock(mutex);
  lent = false;
  if (kept.Valid()) {
    reserve = std::move(kept);
  } else {
    Take();
  }
}

void DescriptorReserve::Take() noexcept {
  reserve.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
}

}  // namespace orb
