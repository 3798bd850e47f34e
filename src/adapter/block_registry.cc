/*
 * Keeps a map from each block's start to its size, with a list of refused buffers beside it, both
 * under one mutex. CheckTerminated builds on SizeOf and KeepRefused.
 */
#include "adapter/block_registry.h"

#include <string>

namespace adapter {

void BlockRegistry::Add(const void* block, std::size_t size) {
  if (block == nullptr) return;
  orb::MutexLock guard(lock);
  // A start that is already listed takes the new size.
  blocks[block] = size;
}

bool BlockRegistry::Remove(const void* block) {
  orb::MutexLock guard(lock);
  return blocks.erase(block) != 0;
}

std::optional<std::size_t> BlockRegistry::SizeOf(const void* pointer) const {
  orb::MutexLock guard(lock);
  const auto found = blocks.find(pointer);
  if (found == blocks.end()) return std::nullopt;
  return found->second;
}

std::string BlockRegistry::CheckTerminated(const char16_t* text, const std::string& name) {
  std::string fault;
  // No lock is held here: SizeOf and KeepRefused each take it themselves.
  const std::optional<std::size_t> size = SizeOf(text);
  // The division drops an odd last byte: 7 bytes are searched as 3 units.
  if (!size) {
    fault = name + " is not from the host's allocator: " + kFromAllocate;
  } else if (std::char_traits<char16_t>::find(text, *size / sizeof(char16_t), u'\0') == nullptr) {
    fault = name + " has no terminating zero inside its block of " + std::to_string(*size) +
            " bytes: " + kTerminateInside;
  }
  if (!fault.empty()) KeepRefused(text);
  return fault;
}

void BlockRegistry::KeepRefused(const void* buffer) {
  orb::MutexLock guard(lock);
  refused.push_back(buffer);
}

}  // namespace adapter
