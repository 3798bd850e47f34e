#include "values/buffer_pool.h"

#include <malloc.h>
#include <sys/mman.h>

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

// The pool's own memory, outside malloc's heap; under AddressSanitizer it is the sanitizer's
// heap, which checks every access to it. Null when there is none.
void* MapMemory(std::size_t capacity) {
#if defined(__SANITIZE_ADDRESS__)
  return std::malloc(capacity);
#else
  void* const data =
      mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return data == MAP_FAILED ? nullptr : data;
#endif
}

// Gives a block back to the system: the pool's own memory, else a malloc block.
void ReleaseMemory(std::uint8_t* data, std::size_t capacity, bool mapped) {
#if defined(__SANITIZE_ADDRESS__)
  mapped = false;
#endif
  if (mapped) {
    munmap(data, capacity);
  } else {
    std::free(data);
  }
}

}  // namespace

BufferPool& BufferPool::Process() {
  // Leaked on purpose: no destructor may run while object threads still give blocks back.
  static BufferPool* const pool = new BufferPool;
  return *pool;
}

std::uint8_t* BufferPool::Take(std::size_t size, bool mapped, std::size_t& capacity) {
  orb::MutexLock guard(mutex);
  auto best = kept.end();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->mapped != mapped || it->capacity < size || it->capacity / 2 > size) continue;
    if (best == kept.end() || it->capacity < best->capacity) best = it;
  }
  if (best == kept.end()) return nullptr;
  std::uint8_t* const data = best->data;
  capacity = best->capacity;
  keptBytes -= capacity;
  kept.erase(best);
  largestHandedOut = std::max(largestHandedOut, capacity);
  lastHandedOut = Clock::now();
  return data;
}

void BufferPool::NoteHandedOut(std::size_t capacity) {
  orb::MutexLock guard(mutex);
  largestHandedOut = std::max(largestHandedOut, capacity);
  lastHandedOut = Clock::now();
}

PooledBlock BufferPool::TakeKept(std::size_t size) {
  std::size_t capacity = 0;
  std::uint8_t* const data = Take(size, true, capacity);
  return data == nullptr ? PooledBlock() : PooledBlock(data, capacity);
}

PooledBlock BufferPool::Acquire(std::size_t size) {
  if (size < kLargeSize) {
    // Below kLargeSize the capacity is the size asked for, which tells small blocks from
    // mapped ones when they come back.
    void* data = std::malloc(std::max<std::size_t>(size, 1));
    if (data == nullptr) throw std::bad_alloc();
    return PooledBlock(static_cast<std::uint8_t*>(data), std::max<std::size_t>(size, 1));
  }
  PooledBlock block = TakeKept(size);
  if (block) return block;
  const std::size_t capacity = RoundUp(size);
  void* const data = MapMemory(capacity);
  if (data == nullptr) throw std::bad_alloc();
  NoteHandedOut(capacity);
  return PooledBlock(static_cast<std::uint8_t*>(data), capacity);
}

PooledBlock BufferPool::Adopt(std::uint8_t* data, std::size_t capacity) {
  return PooledBlock(data, capacity);
}

std::uint8_t* BufferPool::AllocateHeap(std::size_t size) {
  if (std::uint8_t* const kept = TakeKeptHeap(size)) return kept;
  const std::size_t capacity = size >= kLargeSize ? RoundUp(size) : std::max<std::size_t>(size, 1);
  void* data = std::malloc(capacity);
  if (data == nullptr) throw std::bad_alloc();
  if (capacity >= kLargeSize) NoteHandedOut(capacity);
  return static_cast<std::uint8_t*>(data);
}

std::uint8_t* BufferPool::TakeKeptHeap(std::size_t size) {
  std::size_t capacity = 0;
  return size >= kLargeSize ? Take(size, false, capacity) : nullptr;
}

void BufferPool::Free(void* data) {
  if (data == nullptr) return;
  const std::size_t capacity = malloc_usable_size(data);
  if (capacity < kLargeSize) {
    std::free(data);
    return;
  }
  Process().GiveBack(static_cast<std::uint8_t*>(data), capacity, false);
}

std::size_t BufferPool::KeptBytes() {
  orb::MutexLock guard(mutex);
  return keptBytes;
}

std::size_t BufferPool::KeptLimit() {
  orb::MutexLock guard(mutex);
  return KeptLimitLocked();
}

std::size_t BufferPool::KeptLimitLocked() const {
  const std::size_t peak =
      largestHandedOut > SIZE_MAX / kPeakBlocks ? SIZE_MAX : largestHandedOut * kPeakBlocks;
  return std::max(kKeptLimit, peak);
}

void BufferPool::Clear() {
  std::vector<Kept> dropped;
  {
    orb::MutexLock guard(mutex);
    dropped.swap(kept);
    keptBytes = 0;
    largestHandedOut = 0;
  }
  for (const Kept& block : dropped) ReleaseMemory(block.data, block.capacity, block.mapped);
}

void BufferPool::GiveBack(std::uint8_t* data, std::size_t capacity, bool mapped) {
  if (capacity < kLargeSize) {
    std::free(data);
    return;
  }
  {
    orb::MutexLock guard(mutex);
    const std::size_t limit = KeptLimitLocked();
    // A full pool drops its oldest blocks first: the newest serve the messages of now.
    while (!kept.empty() && keptBytes + capacity > limit) {
      const Kept oldest = kept.front();
      keptBytes -= oldest.capacity;
      kept.erase(kept.begin());
      ReleaseMemory(oldest.data, oldest.capacity, oldest.mapped);
    }
    if (capacity <= limit) {
      lastGiveBack = Clock::now();
      kept.push_back({data, capacity, lastGiveBack, mapped});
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
  // Larger than the pool keeps: released without the lock.
  ReleaseMemory(data, capacity, mapped);
}

void BufferPool::TrimIdle(Clock::time_point now) {
  // `kept` is oldest first, so the idle blocks lead it. They are taken one at a time and freed
  // with the lock let go, without a list of them: the reaper allocates nothing, since a thread's
  // first allocation costs page faults in the middle of whatever the process is doing.
  while (!kept.empty() && now - kept.front().since >= kIdleTime) {
    const Kept idle = kept.front();
    keptBytes -= idle.capacity;
    kept.erase(kept.begin());
    mutex.Unlock();
    ReleaseMemory(idle.data, idle.capacity, idle.mapped);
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
    // Once no large block has been handed out for an idle time, the limit is the plain one.
    if (now - lastHandedOut >= kIdleTime) largestHandedOut = 0;
    if (kept.empty() && now - lastGiveBack >= kIdleTime) break;
  }
  reaperRunning = false;
}

void PooledBlock::Reset() {
  if (data == nullptr) return;
  const std::size_t size = std::exchange(capacity, 0);
  BufferPool::Process().GiveBack(std::exchange(data, nullptr), size,
                                 size >= BufferPool::kLargeSize);
}

}  // namespace values
