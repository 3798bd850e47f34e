// Zeroed memory that ends where an inaccessible page begins.
#ifndef EXTRUN_ADAPTER_GUARDED_AREA_H_
#define EXTRUN_ADAPTER_GUARDED_AREA_H_

#include <cstddef>
#include <optional>

namespace adapter {

// A private anonymous mapping of whole pages, the last of them inaccessible: the `size` bytes
// before that page are the area, so that a read or write beyond its end faults at once.
// Throws std::bad_alloc when the pages cannot be had.
class GuardedArea {
 public:
  explicit GuardedArea(std::size_t size);
  ~GuardedArea();
  GuardedArea(const GuardedArea&) = delete;
  GuardedArea& operator=(const GuardedArea&) = delete;

  // The first of the area's `size` bytes.
  void* Begin() const { return guard - size; }
  // The inaccessible page right after the area.
  const void* Guard() const { return guard; }
  std::size_t GuardSize() const { return page; }
  // The bytes of the accessible pages, all before the guard: the most a use of the mapping can
  // take (see KeptGuardedArea).
  std::size_t Capacity() const { return static_cast<std::size_t>(guard - mapping); }
  // Zeroes the whole pages that hold the last `bytes` (at most Capacity()) before the guard and
  // answers where those bytes begin.
  void* ZeroedTail(std::size_t bytes);

 private:
  std::size_t page;
  std::size_t mapped;
  char* mapping;
  char* guard;
  std::size_t size;
};

// One guarded mapping kept for use after use by one thread, so that a use costs no mapping of
// its own: each use takes the bytes right before the guard, zeroed as a fresh mapping would be,
// and the mapping is replaced by a larger one when a use needs more than it holds. A use that
// begins while another holds the mapping (a nested one) gets a mapping of its own.
class KeptGuardedArea {
 public:
  KeptGuardedArea() = default;
  KeptGuardedArea(const KeptGuardedArea&) = delete;
  KeptGuardedArea& operator=(const KeptGuardedArea&) = delete;

  // `size` zeroed bytes that end at an inaccessible page while it lives, in the kept mapping
  // (null `kept`: always one of its own). Throws std::bad_alloc when the pages cannot be had.
  class Use {
   public:
    Use(KeptGuardedArea* kept, std::size_t size);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    void* Begin() const { return begin; }
    const void* Guard() const { return area->Guard(); }
    std::size_t GuardSize() const { return area->GuardSize(); }

   private:
    // The kept area whose mapping this use holds; null for a mapping of its own.
    KeptGuardedArea* holder = nullptr;
    std::optional<GuardedArea> own;
    GuardedArea* area = nullptr;
    void* begin = nullptr;
  };

  // Unmaps the kept mapping, once the use that holds it, if any, has ended.
  void Drop();

 private:
  std::optional<GuardedArea> mapping;
  bool inUse = false;
  bool dropping = false;
};

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_GUARDED_AREA_H_
