/*
 * Checks which blocks the process-wide pool hands out again, how much it keeps, and when it lets
 * go of them. The tests watch KeptBytes and compare block addresses, so each starts from an
 * emptied pool.
 */
#include "values/buffer_pool.h"

#include <gtest/gtest.h>

#include <chrono>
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
  // A kept block serves a request only if it is big enough and half its capacity does not exceed
  // the request: 16 MiB is passed over for 2 MiB, because 8 > 2.
  const Case cases[] = {
      {"same size", 4 * kMiB, 4 * kMiB, true},
      {"a little smaller", 4 * kMiB, 3 * kMiB, true},
      {"less than half", 16 * kMiB, 2 * kMiB, false},
      {"larger", 2 * kMiB, 3 * kMiB, false},
      {"small blocks are never kept", 64 * 1024, 64 * 1024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's blocks went back to the pool when it ended and could serve this one.
    pool.Clear();
    std::uint8_t* first = nullptr;
    {
      PooledBlock block = pool.Acquire(c.first);
      ASSERT_TRUE(block);
      EXPECT_GE(block.Capacity(), c.first);
      std::memset(block.Data(), 1, c.first);
      first = block.Data();
    }
    EXPECT_EQ(pool.KeptBytes() != 0, c.first >= BufferPool::kLargeSize);
    PooledBlock second = pool.Acquire(c.second);
    EXPECT_GE(second.Capacity(), c.second);
    // Small blocks go straight to free, and malloc may return the same address by itself, so their
    // addresses prove nothing.
    if (c.first >= BufferPool::kLargeSize) {
      EXPECT_EQ(second.Data() == first, c.reused);
    }
  }
}

TEST_F(BufferPoolTest, KeepsNoMoreThanItsLimit) {
  std::vector<PooledBlock> blocks;
  const std::size_t each = 16 * kMiB;
  // 2 * 128 / 16 = 16 blocks are held at once, 256 MiB in all, twice what the pool may keep.
  for (std::size_t i = 0; i < 2 * BufferPool::kKeptLimit / each; ++i) {
    blocks.push_back(pool.Acquire(each));
  }
  blocks.clear();
  EXPECT_GT(pool.KeptBytes(), 0u);
  EXPECT_LE(pool.KeptBytes(), BufferPool::kKeptLimit);
}

TEST_F(BufferPoolTest, IdleBlocksGoBackToTheSystem) {
  { PooledBlock block = pool.Acquire(2 * kMiB); }
  EXPECT_GT(pool.KeptBytes(), 0u);
  // The reaper wakes about every half idle time, so the test polls, with a generous deadline for
  // slow machines.
  const auto deadline = std::chrono::steady_clock::now() + 10 * BufferPool::kIdleTime;
  while (pool.KeptBytes() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(pool.KeptBytes(), 0u);
}

TEST_F(BufferPoolTest, ReleasedBlockIsAMallocBlockAndCanComeBack) {
  PooledBlock block = pool.Acquire(2 * kMiB);
  const std::size_t capacity = block.Capacity();
  std::uint8_t* data = block.Release();
  EXPECT_FALSE(block);
  EXPECT_EQ(pool.KeptBytes(), 0u);
  { PooledBlock adopted = BufferPool::Adopt(data, capacity); }
  EXPECT_EQ(pool.KeptBytes(), capacity);
  // Takes the kept block out and frees it directly, bypassing the pool.
  std::free(pool.Acquire(2 * kMiB).Release());
}

TEST_F(BufferPoolTest, PooledBytesGiveLargeStorageBackToThePool) {
  {
    PooledBytes bytes;
    bytes.assign(3 * kMiB, 7);
    EXPECT_EQ(bytes[3 * kMiB - 1], 7);
  }
  EXPECT_GE(pool.KeptBytes(), 3 * kMiB);
  PooledBytes again(3 * kMiB, 1);
  // The second large buffer must have taken the kept block, leaving nothing behind.
  EXPECT_EQ(pool.KeptBytes(), 0u);
  PooledBytes small(100, 2);
  EXPECT_EQ(small[99], 2);
}

}  // namespace
}  // namespace values
