// The blocks of the host's memory manager as strict mode remembers them.
#ifndef EXTRUN_ADAPTER_BLOCK_REGISTRY_H_
#define EXTRUN_ADAPTER_BLOCK_REGISTRY_H_

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "orb/io/mutex.h"

namespace adapter {

// What strict mode tells a component author to do instead of the fault it found.
inline constexpr char kFromAllocate[] = "hand the host buffers from IMemoryManager::Allocate";
inline constexpr char kTerminateInside[] =
    "end the text with a zero inside its block from IMemoryManager::Allocate";

// Every block handed to a component, by its start: those of Allocate and the buffers the host
// itself puts into records. Safe on any thread (a component allocates from threads of its own).
// A block the component releases with free instead of Deallocate stays listed.
class BlockRegistry {
 public:
  void Add(const void* block, std::size_t size);
  // Forgets `block`; false when it was not listed.
  bool Remove(const void* block);
  // The size of the block that starts at `pointer`; nullopt when no listed block does.
  std::optional<std::size_t> SizeOf(const void* pointer) const;
  // Strict mode's check of a UTF-16 text the host would read up to its zero: empty when
  // `text` starts a listed block and has a zero unit inside it, else the fault, beginning with
  // `name`. A text with a fault is kept refused.
  std::string CheckTerminated(const char16_t* text, const std::string& name);
  // Holds on to a buffer that the host refused to read or release: it is never freed, and
  // stays reachable (a leak check does not count it).
  void KeepRefused(const void* buffer);

 private:
  mutable orb::Mutex lock;
  std::unordered_map<const void*, std::size_t> blocks GUARDED_BY(lock);
  std::vector<const void*> refused GUARDED_BY(lock);
};

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_BLOCK_REGISTRY_H_
