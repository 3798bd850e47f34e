#include "adapter/guarded_area.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace adapter {

GuardedArea::GuardedArea(std::size_t size)
    : page(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))), size(size) {
  const std::size_t pages = (size + page - 1) / page;
  mapped = (pages + 1) * page;
  void* start = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  mapping = static_cast<char*>(start);
  guard = mapping + pages * page;
  if (::mprotect(guard, page, PROT_NONE) != 0) {
    ::munmap(mapping, mapped);
    throw std::bad_alloc();
  }
}

GuardedArea::~GuardedArea() { ::munmap(mapping, mapped); }

}  // namespace adapter
