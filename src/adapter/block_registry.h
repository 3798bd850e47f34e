// The blocks of the host's memory manager as strict mode remembers them.
#ifndef EXTRUN_ADAPTER_BLOCK_REGISTRY_H_
#define EXTRUN_ADAPTER_BLOCK_REGISTRY_H_

#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace adapter {

// Whether the environment asks for strict mode: EXTRUN_STRICT is "1".
bool StrictModeRequested();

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
  // Holds on to a buffer that the host refused to read or release: it is never freed, and
  // stays reachable (a leak check does not count it).
  void KeepRefused(const void* buffer);

 private:
  mutable std::mutex lock;
  std::unordered_map<const void*, std::size_t> blocks;  // guarded by lock
  std::vector<const void*> refused;                     // guarded by lock
};

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_BLOCK_REGISTRY_H_
