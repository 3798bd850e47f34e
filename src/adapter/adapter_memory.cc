// The allocator handed to the component.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "adapter/adapter_native.h"
#include "values/buffer_pool.h"

namespace adapter {

// Two zero bytes beyond `size`, so that a UTF-16 text of n units asked for with 2n bytes is
// already terminated.
bool AdapterNative::Allocate(void** block, unsigned long size) noexcept {
  if (block == nullptr) return false;
  *block = nullptr;
  if (size > std::numeric_limits<unsigned long>::max() - 2) return false;
  if (size + 2 >= values::BufferPool::kLargeSize) {
    // Large blocks come from the pool, whose memory is already there: zeroing it is cheaper
    // than faulting in new pages. Released by the host, they go back to it.
    try {
      *block = values::BufferPool::Process().Acquire(size + 2).Release();
    } catch (...) {
      return false;
    }
    std::memset(*block, 0, size + 2);
    return true;
  }
  *block = std::calloc(1, size + 2);
  return *block != nullptr;
}

void AdapterNative::Deallocate(void** block) noexcept {
  if (block != nullptr) values::BufferPool::Free(*block);
}

}  // namespace adapter
