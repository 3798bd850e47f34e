#include "transport/process_values.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace transport {
namespace {

std::atomic<std::uint64_t> hostId{0};

struct GuardedPlatformValues {
  std::mutex lock;
  PlatformValues values;
};

// Built on first use so that no static initialization order matters.
GuardedPlatformValues& Platform() {
  static GuardedPlatformValues platform;
  return platform;
}

}  // namespace

void SetHostId(std::uint64_t id) { hostId.store(id, std::memory_order_release); }

std::uint64_t HostId() { return hostId.load(std::memory_order_acquire); }

PlatformValues CurrentPlatformValues() {
  GuardedPlatformValues& platform = Platform();
  std::lock_guard<std::mutex> guard(platform.lock);
  return platform.values;
}

void SetPlatformValues(PlatformValues values) {
  GuardedPlatformValues& platform = Platform();
  std::lock_guard<std::mutex> guard(platform.lock);
  platform.values = std::move(values);
}

}  // namespace transport
