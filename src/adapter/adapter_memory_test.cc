// The allocator the component is handed.
#include <gtest/gtest.h>
#include <malloc.h>

#include <climits>
#include <cstdint>

#include "adapter/adapter_native.h"
#include "adapter/adapter_test_support.h"

// A heap that cannot supply a block answers null here instead of stopping the process.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
// Each sanitizer runtime looks up a hook under its own name, so ThreadSanitizer needs the setting
// repeated here.
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace adapter {
namespace {

TEST(AdapterMemoryTest, BlocksHaveTwoZeroBytesMore) {
  NativePtr native = NewNative();
  component::IMemoryManager& memory = *native;
  for (unsigned long size : {0UL, 1UL, 10UL, 4096UL}) {
    SCOPED_TRACE(size);
    // Starts non-null, so the check below fails if Allocate answers true without storing a block.
    void* block = reinterpret_cast<void*>(1);
    ASSERT_TRUE(memory.Allocate(&block, size));
    ASSERT_NE(block, nullptr);
    // The usable size may exceed the request, so only the lower bound is checked.
    EXPECT_GE(malloc_usable_size(block), size + 2);
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    for (unsigned long i = 0; i < size + 2; ++i) ASSERT_EQ(bytes[i], 0) << i;
    memory.Deallocate(&block);
    // The pointer variable is not reset.
    EXPECT_NE(block, nullptr);
  }
}

TEST(AdapterMemoryTest, RefusalsAnswerFalse) {
  NativePtr native = NewNative();
  component::IMemoryManager& memory = *native;
  EXPECT_FALSE(memory.Allocate(nullptr, 10));
  // The first two exceed the maximum less 2 and are refused before the two extra bytes are added:
  // ULONG_MAX + 2 would wrap to 1. ULONG_MAX / 2 passes that check, so there the refusal comes
  // from the failed allocation itself.
  for (unsigned long size : {ULONG_MAX, ULONG_MAX - 1, ULONG_MAX / 2}) {
    SCOPED_TRACE(size);
    void* block = reinterpret_cast<void*>(1);
    EXPECT_FALSE(memory.Allocate(&block, size));
    EXPECT_EQ(block, nullptr);
  }
}

TEST(AdapterMemoryTest, DeallocateIgnoresNull) {
  NativePtr native = NewNative();
  component::IMemoryManager& memory = *native;
  memory.Deallocate(nullptr);
  void* block = nullptr;
  memory.Deallocate(&block);
  EXPECT_EQ(block, nullptr);
}

}  // namespace
}  // namespace adapter
