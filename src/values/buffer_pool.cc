#include "values/buffer_pool.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <thread>

namespace values {
namespace {

// Blocks are made in whole steps of this size, so that a block serves messages of nearby sizes.
constexpr std::size_t kBlockStep = 64 * 1024;

std::size_t RoundUp(std::size_t size) {
  return size > SIZE_MAX - kBlockStep ? size : (size + kBlockStep - 1) / kBlockStep * kBlockStep;
}

}  // namespace

BufferPool& BufferPool::Process() {
  // Leaked on purpose: no destructor may run while object threads still give blocks back.
  static BufferPool* const pool = new BufferPool;
  return *pool;
}

PooledBlock BufferPool::TakeKept(std::size_t size) {
  orb::MutexLock guard(mutex);
  auto best = kept.end();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->capacity < size || it->capacity / 2 > size) continue;
    if (best == kept.end() || it->capacity < best->capacity) best = it;
  }
  if (best == kept.end()) return PooledBlock();
  PooledBlock block(best->data, best->capacity);
  keptBytes -= best->capacity;
  kept.erase(best);
  return block;
}

PooledBlock BufferPool::Acquire(std::size_t size) {
  if (size >= kLargeSize) {
    PooledBlock block = TakeKept(size);
    if (block) return block;
  }
  const std::size_t capacity = RoundUp(std::max<std::size_t>(size, 1));
  void* data = std::malloc(capacity);
  if (data == nullptr) throw std::bad_alloc();
  return PooledBlock(static_cast<std::uint8_t*>(data), capacity);
}

PooledBlock BufferPool::Adopt(std::uint8_t* data, std::size_t capacity) {
  return PooledBlock(data, capacity);
}

void BufferPool::Free(void* data) {
  if (data == nullptr) return;
  const std::size_t capacity = malloc_usable_size(data);
  if (capacity < kLargeSize) {
    std::free(data);
    return;
  }
  Process().GiveBack(static_cast<std::uint8_t*>(data), capacity);
}

std::size_t BufferPool::KeptBytes() {
  orb::MutexLock guard(mutex);
  return keptBytes;
}

void BufferPool::Clear() {
  std::vector<Kept> dropped;
  {
    orb::MutexLock guard(mutex);
    dropped.swap(kept);
    keptBytes = 0;
  }
  for (const Kept& block : dropped) std::free(block.data);
}

void BufferPool::GiveBack(std::uint8_t* data, std::size_t capacity) {
  if (capacity < kLargeSize) {
    std::free(data);
    return;
  }
  {
    orb::MutexLock guard(mutex);
    // A full pool drops its oldest blocks first: the newest serve the messages of now.
    while (!kept.empty() && keptBytes + capacity > kKeptLimit) {
      std::uint8_t* oldest = kept.front().data;
      keptBytes -= kept.front().capacity;
      kept.erase(kept.begin());
      std::free(oldest);
    }
    if (capacity <= kKeptLimit) {
      lastGiveBack = Clock::now();
      kept.push_back({data, capacity, lastGiveBack});
      keptBytes += capacity;
      if (reaperRunning) return;
      try {
        std::thread([this] { RunReaper(); }).detach();
        reaperRunning = true;
      } catch (...) {
        // Without a reaper the blocks stay until the next one starts or a message takes them.
      }
      return;
    }
  }
  // Larger than the pool keeps: freed without the lock.
  std::free(data);
}

void BufferPool::TrimIdle(Clock::time_point now) {
  // `kept` is oldest first, so the idle blocks lead it. They are taken one at a time and freed
  // with the lock let go, without a list of them: the reaper allocates nothing, since a thread's
  // first allocation costs page faults in the middle of whatever the process is doing.
  while (!kept.empty() && now - kept.front().since >= kIdleTime) {
    std::uint8_t* const data = kept.front().data;
    keptBytes -= kept.front().capacity;
    kept.erase(kept.begin());
    mutex.Unlock();
    std::free(data);
    mutex.Lock();
  }
}

void BufferPool::RunReaper() {
  orb::MutexLock guard(mutex);
  // Messages that take every kept block at once leave the pool empty for a moment, and give the
  // blocks back soon after: the reaper ends only once nothing has come back for an idle time,
  // so that steady large messages do not start a thread again and again.
  for (;;) {
    reaperWake.WaitFor(mutex, kIdleTime / 2);
    const Clock::time_point now = Clock::now();
    TrimIdle(now);
    if (kept.empty() && now - lastGiveBack >= kIdleTime) break;
  }
  reaperRunning = false;
}

void PooledBlock::Reset() {
  if (data == nullptr) return;
  BufferPool::Process().GiveBack(std::exchange(data, nullptr), std::exchange(capacity, 0));
}

}  // namespace values
