// A byte vector whose large storage comes from the process's BufferPool and goes back to it, so
// that a buffer that once held a large message neither stays with its owner nor is faulted in
// anew for the next one.
#ifndef EXTRUN_VALUES_POOLED_BYTES_H_
#define EXTRUN_VALUES_POOLED_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "values/buffer_pool.h"

namespace values {

// Storage of BufferPool::kLargeSize bytes or more is a pool block with the block's capacity
// stored in front of the storage; smaller storage is std::allocator's.
template <typename T>
class PoolAllocator {
 public:
  using value_type = T;

  PoolAllocator() = default;
  template <typename U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < BufferPool::kLargeSize) return std::allocator<T>().allocate(count);
    PooledBlock block = BufferPool::Process().Acquire(bytes + kHeader);
    const std::size_t capacity = block.Capacity();
    std::uint8_t* data = block.Release();
    *reinterpret_cast<std::size_t*>(data) = capacity;
    return reinterpret_cast<T*>(data + kHeader);
  }

  void deallocate(T* storage, std::size_t count) noexcept {
    if (count * sizeof(T) < BufferPool::kLargeSize) {
      std::allocator<T>().deallocate(storage, count);
      return;
    }
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(storage) - kHeader;
    BufferPool::Adopt(data, *reinterpret_cast<const std::size_t*>(data));
  }

  template <typename U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }

 private:
  // Keeps the storage aligned as malloc aligns.
  static constexpr std::size_t kHeader = alignof(std::max_align_t);
};

using PooledBytes = std::vector<std::uint8_t, PoolAllocator<std::uint8_t>>;

}  // namespace values

#endif  // EXTRUN_VALUES_POOLED_BYTES_H_
