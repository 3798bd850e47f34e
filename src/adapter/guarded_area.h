// Zeroed memory that ends where an inaccessible page begins.
#ifndef EXTRUN_ADAPTER_GUARDED_AREA_H_
#define EXTRUN_ADAPTER_GUARDED_AREA_H_

#include <cstddef>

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

 private:
  std::size_t page;
  std::size_t mapped;
  char* mapping;
  char* guard;
  std::size_t size;
};

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_GUARDED_AREA_H_
