/*
 * Remembers block addresses with their sizes for strict mode, and whether the environment asks for
 * that mode. Add, Remove and SizeOf share one map, KeepRefused fills a separate list, and one
 * mutex guards both. Only exact start addresses match, so a pointer into a block finds nothing.
 */
#include "adapter/block_registry.h"

#include <cstdlib>
#include <cstring>

namespace adapter {

bool StrictModeRequested() {
  const char* value = std::getenv("EXTRUN_STRICT");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

void BlockRegistry::Add(const void* block, std::size_t size) {
  if (block == nullptr) return;
  std::lock_guard<std::mutex> guard(lock);
  // Assignment, not insertion: an address handed out again takes the new size even if its old
  // entry was never removed.
  blocks[block] = size;
}

bool BlockRegistry::Remove(const void* block) {
  std::lock_guard<std::mutex> guard(lock);
  return blocks.erase(block) != 0;
}

std::optional<std::size_t> BlockRegistry::SizeOf(const void* pointer) const {
  std::lock_guard<std::mutex> guard(lock);
  const auto found = blocks.find(pointer);
  if (found == blocks.end()) return std::nullopt;
  return found->second;
}

void BlockRegistry::KeepRefused(const void* buffer) {
  std::lock_guard<std::mutex> guard(lock);
  refused.push_back(buffer);
}

}  // namespace adapter
