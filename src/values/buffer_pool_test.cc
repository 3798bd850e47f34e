/*
 * Exercises the pool of memory blocks from outside: blocks are acquired and given back, then the
 * tests read how many bytes are kept, what the limit is and whether an address comes round again.
 * The pool that BufferPool::Process() returns outlives a single test, so the fixture empties it
 * before and after. The pool's own blocks go back when their PooledBlock ends, heap blocks through
 * BufferPool::Free. Two tests poll until idle memory has gone.
 */
#include "values/buffer_pool.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "values/pooled_bytes.h"

namespace values {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

class BufferPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { pool.Clear(); }
  void TearDown() override { pool.Clear(); }

  BufferPool& pool = BufferPool::Process();
};

TEST_F(BufferPoolTest, LargeBlockGivenBackServesTheNextSizeItFits) {
  struct Case {
    const char* name;
    std::size_t first;
    std::size_t second;
    // Whether the first block is kept, and then handed out again.
    bool reused;
  };
  const Case cases[] = {
      {"same size", 4 * kMiB, 4 * kMiB, true},
      {"a little smaller", 4 * kMiB, 3 * kMiB, true},
      {"less than half", 16 * kMiB, 2 * kMiB, false},
      {"larger", 2 * kMiB, 3 * kMiB, false},
      {"small blocks are never kept", 64 * 1024, 64 * 1024, false},
      {"the smallest kept size", BufferPool::kLargeSize, BufferPool::kLargeSize, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A block kept from the case before could serve this one, so every case starts with an empty
    // pool.
    pool.Clear();
    std::uint8_t* first = nullptr;
    {
      PooledBlock block = pool.Acquire(c.first);
      ASSERT_TRUE(block);
      EXPECT_GE(block.Capacity(), c.first);
      std::memset(block.Data(), 1, c.first);
      // Only the address outlives the scope: the block is given back at the brace, so `first` may
      // be compared but not read.
      first = block.Data();
    }
    EXPECT_EQ(pool.KeptBytes() != 0, c.first >= BufferPool::kLargeSize);
    PooledBlock second = pool.Acquire(c.second);
    EXPECT_GE(second.Capacity(), c.second);
    // Below the kept size an equal address proves nothing, since the allocator may return the same
    // memory by itself.
    if (c.first >= BufferPool::kLargeSize) {
      EXPECT_EQ(second.Data() == first, c.reused);
    }
  }
}

TEST_F(BufferPoolTest, KeepsNoMoreThanItsLimit) {
  std::vector<PooledBlock> blocks;
  const std::size_t each = 16 * kMiB;
  // The blocks come to about twice the limit, so giving them all back offers the pool more than it
  // may keep.
  for (std::size_t i = 0; i < 2 * BufferPool::kKeptLimit / each; ++i) {
    blocks.push_back(pool.Acquire(each));
  }
  blocks.clear();
  // Without this check a pool that keeps nothing would pass.
  EXPECT_GT(pool.KeptBytes(), 0u);
  EXPECT_LE(pool.KeptBytes(), BufferPool::kKeptLimit);
}

// What one call of each size holds at once: the frame read, the byte string handed to the
// component and the reply encoded. Once one call has given them back, the next gets the same
// memory: no fresh mapping, whatever the size.
TEST_F(BufferPoolTest, CallsOfEverySizeAreServedFromKeptBlocksOnceWarm) {
  struct Case {
    const char* name;
    std::size_t size;
  };
  const Case cases[] = {
      {"the smallest kept size", BufferPool::kLargeSize},
      {"256 KiB", 256 * 1024},
      {"1 MiB", kMiB},
      {"4 MiB", 4 * kMiB},
      {"16 MiB", 16 * kMiB},
      {"64 MiB, more than the plain limit at once", 64 * kMiB},
      {"100 MiB", 100 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pool.Clear();
    struct Call {
      PooledBlock frame;
      // A raw pointer that the struct does not free: it has to be given back by hand, unlike the
      // two PooledBlocks beside it.
      std::uint8_t* bytes;
      PooledBlock reply;
    };
    const auto call = [&] {
      // Braces evaluate from left to right, so both calls ask for their three blocks in the same
      // order.
      return Call{pool.Acquire(c.size), pool.AllocateHeap(c.size), pool.Acquire(c.size)};
    };
    Call first = call();
    const std::uint8_t* frame = first.frame.Data();
    const std::uint8_t* bytes = first.bytes;
    const std::uint8_t* reply = first.reply.Data();
    first.frame.Reset();
    BufferPool::Free(first.bytes);
    first.reply.Reset();
    // A block may hold more than was asked for, hence "at least": three blocks of 4 MiB leave 12
    // MiB or more.
    EXPECT_GE(pool.KeptBytes(), 3 * c.size);
    Call second = call();
    // Zero means that the second call took all three kept blocks.
    EXPECT_EQ(pool.KeptBytes(), 0u);
    // Blocks of one size are alike: the two of the pool's own may change places.
    EXPECT_TRUE((second.frame.Data() == frame && second.reply.Data() == reply) ||
                (second.frame.Data() == reply && second.reply.Data() == frame));
    EXPECT_EQ(second.bytes, bytes);
    // std::free takes this block past the pool. The other two go back when the iteration ends, and
    // the next Clear() drops them.
    std::free(second.bytes);
  }
}

TEST_F(BufferPoolTest, LimitFollowsTheLargestBlockInUseAndFallsBackWhenIdle) {
  const std::size_t each = 64 * kMiB;
  {
    std::vector<PooledBlock> blocks;
    for (std::size_t i = 0; i < 2 * BufferPool::kPeakBlocks; ++i) {
      blocks.push_back(pool.Acquire(each));
    }
    EXPECT_GE(pool.KeptLimit(), BufferPool::kPeakBlocks * each);
  }
  // Bounded by the blocks of the size in use, more than the plain limit.
  EXPECT_GT(pool.KeptBytes(), BufferPool::kKeptLimit);
  EXPECT_LE(pool.KeptBytes(), pool.KeptLimit());
  const auto deadline = std::chrono::steady_clock::now() + 10 * BufferPool::kIdleTime;
  // Waits for both the bytes and the limit. Running into the deadline also ends the loop, and the
  // expectations below then fail.
  while ((pool.KeptBytes() != 0 || pool.KeptLimit() != BufferPool::kKeptLimit) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(pool.KeptBytes(), 0u);
  EXPECT_EQ(pool.KeptLimit(), BufferPool::kKeptLimit);
}

TEST_F(BufferPoolTest, IdleBlocksGoBackToTheSystem) {
  { PooledBlock block = pool.Acquire(2 * kMiB); }
  EXPECT_GT(pool.KeptBytes(), 0u);
  const auto deadline = std::chrono::steady_clock::now() + 10 * BufferPool::kIdleTime;
  while (pool.KeptBytes() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(pool.KeptBytes(), 0u);
}

TEST_F(BufferPoolTest, ReleasedBlockComesBackThroughAdopt) {
  PooledBlock block = pool.Acquire(2 * kMiB);
  // Read before Release(), which leaves the block empty; Adopt needs the capacity along with the
  // pointer.
  const std::size_t capacity = block.Capacity();
  std::uint8_t* data = block.Release();
  EXPECT_FALSE(block);
  EXPECT_EQ(pool.KeptBytes(), 0u);
  { PooledBlock adopted = BufferPool::Adopt(data, capacity); }
  EXPECT_EQ(pool.KeptBytes(), capacity);
  // The temporary block lives to the end of the statement, so the address is compared while the
  // block is still held.
  EXPECT_EQ(pool.Acquire(2 * kMiB).Data(), data);
}

// Blocks for variant records stay malloc blocks, which free() may release; the pool's own
// blocks are never handed out for them, nor they for the pool's own.
TEST_F(BufferPoolTest, HeapBlocksAreMallocBlocksKeptApart) {
  for (const std::size_t size : {std::size_t{100}, 2 * kMiB}) {
    SCOPED_TRACE(size);
    pool.Clear();
    std::uint8_t* bytes = pool.AllocateHeap(size);
    // malloc_usable_size accepts only pointers from malloc, so the call itself relies on the kind
    // of block.
    EXPECT_GE(malloc_usable_size(bytes), size);
    std::memset(bytes, 3, size);
    { PooledBlock own = pool.Acquire(size); }
    // A pool block of this size has just been given back; were it handed out here, std::free would
    // get memory that is not malloc's.
    std::free(pool.AllocateHeap(size));
    BufferPool::Free(bytes);
    EXPECT_EQ(pool.KeptBytes() != 0, size >= BufferPool::kLargeSize);
    if (size >= BufferPool::kLargeSize) {
      const std::uint8_t* const own = pool.Acquire(size).Data();
      EXPECT_NE(own, bytes);
    }
    std::free(pool.AllocateHeap(size));
  }
}

TEST_F(BufferPoolTest, PooledBytesGiveLargeStorageBackToThePool) {
  {
    PooledBytes bytes;
    bytes.assign(3 * kMiB, 7);
    EXPECT_EQ(bytes[3 * kMiB - 1], 7);
  }
  EXPECT_GE(pool.KeptBytes(), 3 * kMiB);
  PooledBytes again(3 * kMiB, 1);
  // `again` is still alive and holds the kept block, so nothing is left in the pool.
  EXPECT_EQ(pool.KeptBytes(), 0u);
  PooledBytes small(100, 2);
  EXPECT_EQ(small[99], 2);
}

}  // namespace
}  // namespace values
