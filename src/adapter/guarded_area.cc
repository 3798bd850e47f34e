/*
 * Places a block so that it ends exactly at an inaccessible page, and lets successive uses share
 * one such mapping. Use takes the kept mapping or makes its own, and its destructor gives the kept
 * one back.
 */
#include "adapter/guarded_area.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace adapter {

GuardedArea::GuardedArea(std::size_t size)
    : page(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))), size(size) {
  // Rounds up: with 4096-byte pages, 5000 bytes need 2 pages, and the guard makes 3.
  const std::size_t pages = (size + page - 1) / page;
  mapped = (pages + 1) * page;
  void* start = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  mapping = static_cast<char*>(start);
  guard = mapping + pages * page;
  // The destructor does not run when a constructor throws, so the mapping is released here.
  if (::mprotect(guard, page, PROT_NONE) != 0) {
    ::munmap(mapping, mapped);
    throw std::bad_alloc();
  }
}

GuardedArea::~GuardedArea() { ::munmap(mapping, mapped); }

void* GuardedArea::ZeroedTail(std::size_t bytes) {
  const std::size_t pages = (bytes + page - 1) / page;
  std::memset(guard - pages * page, 0, pages * page);
  return guard - bytes;
}

KeptGuardedArea::Use::Use(KeptGuardedArea* kept, std::size_t size) {
  if (kept == nullptr || kept->inUse) {
    // The mapping comes zeroed.
    area = &own.emplace(size);
    begin = area->Begin();
    return;
  }
  if (!kept->mapping || kept->mapping->Capacity() < size) {
    // If emplace throws, the kept area is left empty and not in use.
    kept->mapping.reset();
    kept->mapping.emplace(size);
  }
  area = &*kept->mapping;
  begin = area->ZeroedTail(size);
  kept->inUse = true;
  holder = kept;
}

KeptGuardedArea::Use::~Use() {
  if (holder == nullptr) return;
  holder->inUse = false;
  if (holder->dropping) holder->Drop();
}

void KeptGuardedArea::Drop() {
  // During a use this only notes the request; ~Use clears inUse and calls Drop again.
  dropping = inUse;
  if (!inUse) mapping.reset();
}

}  // namespace adapter
