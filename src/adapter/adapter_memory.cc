// The allocator handed to the component.
#include <cstdlib>
#include <limits>

#include "adapter/adapter_native.h"

namespace adapter {

// Two zero bytes beyond `size`, so that a UTF-16 text of n units asked for with 2n bytes is
// already terminated. After release the adapter hands out nothing.
bool AdapterNative::Allocate(void** block, unsigned long size) noexcept {
  if (block == nullptr) return false;
  *block = nullptr;
  if (released.load() || size > std::numeric_limits<unsigned long>::max() - 2) return false;
  // calloc, not the pool: a large block may stay lazily zero pages that only the pages the
  // component writes cost.
  *block = std::calloc(1, size + 2);
  if (*block == nullptr) return false;
  if (strictBlocks) {
    try {
      strictBlocks->Add(*block, size + 2);
    } catch (...) {
      std::free(*block);
      *block = nullptr;
      return false;
    }
  }
  return true;
}

void AdapterNative::Deallocate(void** block) noexcept {
  if (block == nullptr || *block == nullptr) return;
  if (strictBlocks && !strictBlocks->Remove(*block)) {
    try {
      strictBlocks->KeepRefused(*block);
      ReportFault(
          "Strict mode: Deallocate was given a buffer that is not from the host's allocator: "
          "give Deallocate only blocks from IMemoryManager::Allocate");
    } catch (...) {
    }
    return;
  }
  // Straight back to malloc, as the component's own free would: the pool keeps only what the
  // host releases.
  std::free(*block);
}

void AdapterNative::NoteHostBuffer(const component::Variant* record) {
  if (!strictBlocks || record == nullptr || record->buffer.pointer == nullptr) return;
  switch (record->type) {
    case component::kTypeText:
      strictBlocks->Add(record->buffer.pointer, (record->buffer.count + 1) * sizeof(char16_t));
      return;
    case component::kTypeBinary:
      strictBlocks->Add(record->buffer.pointer, record->buffer.count);
      return;
    default:
      return;
  }
}

}  // namespace adapter
