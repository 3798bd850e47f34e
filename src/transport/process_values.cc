#include "transport/process_values.h"

#include <atomic>
#include <utility>

#include "orb/io/mutex.h"

namespace transport {
namespace {

std::atomic<std::uint64_t> hostId{0};

struct GuardedPlatformValues {
  orb::Mutex lock;
  PlatformValues values GUARDED_BY(lock);
};

// Built on first use so that no static initialization order matters, and never destroyed:
// object threads may read the values while exit runs the destructors of statics.
GuardedPlatformValues& Platform() {
  static GuardedPlatformValues& platform = *new GuardedPlatformValues;
  return platform;
}

}  // namespace

void SetHostId(std::uint64_t id) { hostId.store(id, std::memory_order_release); }

std::uint64_t HostId() { return hostId.load(std::memory_order_acquire); }

PlatformValues CurrentPlatformValues() {
  GuardedPlatformValues& platform = Platform();
  orb::MutexLock guard(platform.lock);
  return platform.values;
}

void SetPlatformValues(PlatformValues values) {
  GuardedPlatformValues& platform = Platform();
  orb::MutexLock guard(platform.lock);
  platform.values = std::move(values);
}

}  // namespace transport
