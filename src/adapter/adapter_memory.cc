// The allocator handed to the component.
#include <cstdlib>
#include <limits>

#include "adapter/adapter_native.h"

namespace adapter {

// Two zero bytes beyond `size`, so that a UTF-16 text of n units asked for with 2n bytes is
// already terminated.
bool AdapterNative::Allocate(void** block, unsigned long size) noexcept {
  if (block == nullptr) return false;
  *block = nullptr;
  if (size > std::numeric_limits<unsigned long>::max() - 2) return false;
  *block = std::calloc(1, size + 2);
  return *block != nullptr;
}

void AdapterNative::Deallocate(void** block) noexcept {
  if (block != nullptr) std::free(*block);
}

}  // namespace adapter
