// The process-wide pool of large buffers: frame bodies read, frames encoded and byte strings
// decoded for the component. A block given back is kept for the next large message of any
// channel or object, so that a steady exchange of large messages faults in no new memory; what
// the pool keeps is capped, and blocks that nobody has taken for a while go back to the system.
//
// It holds blocks of two kinds, each handed out only as its own kind:
//  - the host's own buffers (PooledBlock), mappings of their own that never reach free(), so
//    that the host's large buffers leave the process's heap and malloc's settings alone;
//  - malloc blocks (AllocateHeap, Free), for buffers that go into a variant record: a component
//    that frees one (after replacing it in a parameter) takes it out of the pool's hands, which
//    the pool never notices, because it only keeps what it is given back.
#ifndef EXTRUN_VALUES_BUFFER_POOL_H_
#define EXTRUN_VALUES_BUFFER_POOL_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "orb/io/mutex.h"

namespace values {

class PooledBlock;

class BufferPool {
 public:
  // Smaller buffers are not the pool's: each owner keeps up to this much of its own. From this
  // size on malloc hands out fresh mappings until a free teaches it otherwise.
  static constexpr std::size_t kLargeSize = 128 * 1024;
  // The most the pool keeps, in bytes, blocks handed out not counted, unless kPeakBlocks times
  // the largest block handed out since the pool last went idle is more (see KeptLimit).
  static constexpr std::size_t kKeptLimit = 128 * 1024 * 1024;
  // Blocks of one call's size that its frame, its byte strings and its reply hold at once.
  static constexpr std::size_t kPeakBlocks = 4;
  // A kept block that nobody took for this long goes back to the system.
  static constexpr std::chrono::milliseconds kIdleTime{1000};

  // The one pool of the process. Never destroyed: object threads may use it while the process
  // ends.
  static BufferPool& Process();

  // A block of at least `size` bytes, not initialised: the smallest kept one that fits without
  // wasting more than its own size, else a new one (a mapping of its own from kLargeSize on,
  // malloc's below). It goes back through the block only, never to free(). Throws
  // std::bad_alloc.
  PooledBlock Acquire(std::size_t size);

  // A kept block of at least `size` bytes that wastes no more than its own size, or an empty
  // block when none is kept: never allocates.
  PooledBlock TakeKept(std::size_t size);

  // Takes `data`, memory of `capacity` bytes that PooledBlock::Release handed out, back into a
  // block of the pool.
  static PooledBlock Adopt(std::uint8_t* data, std::size_t capacity);

  // A malloc block of at least `size` bytes, not initialised, for whoever releases it with
  // free() or Free: a kept malloc block that fits as Acquire's do, else a new one. Throws
  // std::bad_alloc.
  std::uint8_t* AllocateHeap(std::size_t size);
  // A kept malloc block of at least `size` bytes, as AllocateHeap would hand out, or null when
  // none is kept (always below kLargeSize): never allocates.
  std::uint8_t* TakeKeptHeap(std::size_t size);

  // Releases `data`, any malloc block (null is ignored): one of kLargeSize usable bytes or more
  // is kept for AllocateHeap, a smaller one is freed.
  static void Free(void* data);

  // Bytes kept for reuse (not those handed out).
  std::size_t KeptBytes();
  // The most the pool keeps now: kKeptLimit, or more while large blocks are in use.
  std::size_t KeptLimit();
  // Gives every kept block back to the system.
  void Clear();

 private:
  friend class PooledBlock;
  using Clock = std::chrono::steady_clock;
  struct Kept {
    std::uint8_t* data;
    std::size_t capacity;
    Clock::time_point since;
    // A mapping of the pool's own, else a malloc block.
    bool mapped;
  };

  BufferPool() = default;
  // The smallest kept block of the kind that fits `size`, or none.
  std::uint8_t* Take(std::size_t size, bool mapped, std::size_t& capacity);
  // Notes a large block handed out, for KeptLimit.
  void NoteHandedOut(std::size_t capacity);
  // Keeps `data` for reuse, or releases it when the pool is full.
  void GiveBack(std::uint8_t* data, std::size_t capacity, bool mapped);
  std::size_t KeptLimitLocked() const REQUIRES(mutex);
  // Frees the kept blocks idle since before `now - kIdleTime`, letting go of `mutex` while it
  // frees each.
  void TrimIdle(Clock::time_point now) REQUIRES(mutex);
  // The detached thread that gives idle blocks back; ends when nothing is kept and nothing has
  // been given back for kIdleTime.
  void RunReaper();

  orb::Mutex mutex;
  orb::CondVar reaperWake;
  // Oldest first: blocks come in at the end.
  std::vector<Kept> kept GUARDED_BY(mutex);
  std::size_t keptBytes GUARDED_BY(mutex) = 0;
  // When a block was last kept.
  Clock::time_point lastGiveBack GUARDED_BY(mutex);
  // The largest block handed out since the pool last went idle, and when the last one was.
  std::size_t largestHandedOut GUARDED_BY(mutex) = 0;
  Clock::time_point lastHandedOut GUARDED_BY(mutex);
  bool reaperRunning GUARDED_BY(mutex) = false;
};

// A block of the pool, given back when this goes. Move-only; empty when default-made.
class PooledBlock {
 public:
  PooledBlock() = default;
  ~PooledBlock() { Reset(); }
  PooledBlock(PooledBlock&& other) noexcept
      : data(std::exchange(other.data, nullptr)), capacity(std::exchange(other.capacity, 0)) {}
  PooledBlock& operator=(PooledBlock&& other) noexcept {
    if (this != &other) {
      Reset();
      data = std::exchange(other.data, nullptr);
      capacity = std::exchange(other.capacity, 0);
    }
    return *this;
  }
  PooledBlock(const PooledBlock&) = delete;
  PooledBlock& operator=(const PooledBlock&) = delete;

  std::uint8_t* Data() const { return data; }
  std::size_t Capacity() const { return capacity; }
  explicit operator bool() const { return data != nullptr; }

  // Gives the block back to the pool now.
  void Reset();
  // Hands the block's memory over to the caller, who gives it back through
  // BufferPool::Adopt (never free()); the block is empty afterwards.
  std::uint8_t* Release() {
    capacity = 0;
    return std::exchange(data, nullptr);
  }

 private:
  friend class BufferPool;
  PooledBlock(std::uint8_t* data, std::size_t capacity) : data(data), capacity(capacity) {}

  std::uint8_t* data = nullptr;
  std::size_t capacity = 0;
};

}  // namespace values

#endif  // EXTRUN_VALUES_BUFFER_POOL_H_
