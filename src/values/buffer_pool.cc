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
  std::lock_guard<std::mutex> guard(mutex);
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
  std::lock_guard<std::mutex> guard(mutex);
  return keptBytes;
}

void BufferPool::Clear() {
  std::vector<Kept> dropped;
  {
    std::lock_guard<std::mutex> guard(mutex);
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
  std::unique_lock<std::mutex> lock(mutex);
  // A full pool drops its oldest blocks first: the newest serve the messages of now.
  while (!kept.empty() && keptBytes + capacity > kKeptLimit) {
    std::uint8_t* oldest = kept.front().data;
    keptBytes -= kept.front().capacity;
    kept.erase(kept.begin());
    std::free(oldest);
  }
  if (capacity > kKeptLimit) {
    lock.unlock();
    std::free(data);
    return;
  }
  kept.push_back({data, capacity, Clock::now()});
  keptBytes += capacity;
  if (reaperRunning) return;
  try {
    std::thread([this] { RunReaper(); }).detach();
    reaperRunning = true;
  } catch (...) {
    // Without a reaper the blocks stay until the next one starts or a message takes them.
  }
}

void BufferPool::TrimIdle(Clock::time_point now, std::unique_lock<std::mutex>& lock) {
  std::vector<std::uint8_t*> idle;
  auto young = std::partition(kept.begin(), kept.end(),
                              [now](const Kept& block) { return now - block.since >= kIdleTime; });
  for (auto it = kept.begin(); it != young; ++it) {
    idle.push_back(it->data);
    keptBytes -= it->capacity;
  }
  kept.erase(kept.begin(), young);
  // Oldest first again, for GiveBack's order of dropping.
  std::sort(kept.begin(), kept.end(),
            [](const Kept& a, const Kept& b) { return a.since < b.since; });
  lock.unlock();
  for (std::uint8_t* data : idle) std::free(data);
  lock.lock();
}

void BufferPool::RunReaper() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!kept.empty()) {
    reaperWake.wait_for(lock, kIdleTime / 2);
    TrimIdle(Clock::now(), lock);
  }
  reaperRunning = false;
}

void PooledBlock::Reset() {
  if (data == nullptr) return;
  BufferPool::Process().GiveBack(std::exchange(data, nullptr), std::exchange(capacity, 0));
}

}  // namespace values
