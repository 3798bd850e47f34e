#include "transport/append_mapping.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <utility>

namespace transport {
namespace {

// Address space reserved for the mapping, the most a file may reach; smaller sizes are tried
// where the largest cannot be had.
constexpr std::uint64_t kLargestMapping = std::uint64_t{1} << 36;
constexpr std::uint64_t kSmallestMapping = std::uint64_t{1} << 26;
// Room is given in steps this large, and kept this far ahead of the records, so that an append
// without growing (the crash record's) finds room.
constexpr std::uint64_t kGrowStep = 4 * 1024 * 1024;
constexpr std::uint64_t kHeadroom = 256 * 1024;
constexpr std::uint64_t kPageSize = 4096;

}  // namespace

AppendMapping::~AppendMapping() { Reset(); }

void AppendMapping::Reset() {
  Close();
  if (base != nullptr) ::munmap(base, limit);
  fd.Reset();
  base = nullptr;
  limit = 0;
  end.store(0);
  room.store(0);
}

bool AppendMapping::Open(orb::UniqueFd file, std::uint64_t used) {
  Reset();
  for (std::uint64_t size = kLargestMapping; size >= kSmallestMapping && base == nullptr;
       size /= 2) {
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
    if (mapped != MAP_FAILED) {
      base = static_cast<char*>(mapped);
      limit = size;
    }
  }
  fd = std::move(file);
  end.store(used);
  if (base == nullptr || used + kHeadroom > limit || !Grow(used + kHeadroom)) {
    Reset();
    return false;
  }
  open.store(true, std::memory_order_release);
  return true;
}

bool AppendMapping::Grow(std::uint64_t needed) {
  std::uint64_t given = room.load(std::memory_order_acquire);
  if (needed <= given) return true;
  std::uint64_t target = (needed + kGrowStep - 1) / kGrowStep * kGrowStep;
  if (target > limit) target = limit;
  if (target < needed) return false;
  // posix_fallocate allocates the blocks (or writes zeros where the file system cannot), so a
  // store through the mapping cannot fault for want of disk space.
  if (::posix_fallocate(fd.Get(), static_cast<off_t>(given), static_cast<off_t>(target - given)) !=
      0) {
    return false;
  }
#ifdef MADV_POPULATE_WRITE
  // The pages are faulted in here, in one call, rather than one fault at a time by the records;
  // a kernel that cannot do so leaves them to the faults.
  ::madvise(base + given / kPageSize * kPageSize, target - given / kPageSize * kPageSize,
            MADV_POPULATE_WRITE);
#endif
  room.store(target, std::memory_order_release);
  return true;
}

bool AppendMapping::Append(const Part* parts, int count, bool mayGrow) {
  // Counted before `open` is looked at, so that Close either sees this append or it sees the
  // mapping closed.
  writers.fetch_add(1);
  struct Leave {
    std::atomic<int>& writers;
    ~Leave() { writers.fetch_sub(1); }
  } leave{writers};
  if (!open.load() || count < 1 || parts[0].size < 4) return false;

  std::uint64_t size = 0;
  for (int i = 0; i < count; ++i) size += parts[i].size;
  const std::uint64_t at = end.fetch_add(size);
  if (at + size > limit) {
    open.store(false);
    return false;
  }
  if (at + size + kHeadroom > room.load(std::memory_order_acquire)) {
    if (!mayGrow) {
      if (at + size > room.load(std::memory_order_acquire)) return false;
    } else {
      std::lock_guard<std::mutex> guard(growLock);
      if (!Grow(at + size + kHeadroom)) {
        open.store(false);
        if (at + size > room.load(std::memory_order_acquire)) return false;
      }
    }
  }

  char* out = base + at;
  std::memcpy(out + 4, static_cast<const char*>(parts[0].data) + 4, parts[0].size - 4);
  std::size_t offset = parts[0].size;
  for (int i = 1; i < count; ++i) {
    if (parts[i].size != 0) std::memcpy(out + offset, parts[i].data, parts[i].size);
    offset += parts[i].size;
  }
  // The file is read after the process, so only the order of the stores in this thread's own
  // code matters: a thread stopped between them leaves a zero size before a partial record,
  // never a size before missing bytes.
  std::atomic_signal_fence(std::memory_order_release);
  std::memcpy(out, parts[0].data, 4);
  return true;
}

void AppendMapping::Close() {
  if (!open.exchange(false)) return;
  // An append under way takes a few copies; one that does not finish soon is left alone, and
  // the file keeps its room (zeros after the last record) rather than being cut under it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (writers.load() != 0) {
    if (std::chrono::steady_clock::now() > deadline) return;
    ::sched_yield();
  }
  const std::uint64_t used = end.load();
  if (used <= room.load() && ::ftruncate(fd.Get(), static_cast<off_t>(used)) != 0) {
    // The zeros stay; a reader takes them for room given ahead.
  }
}

}  // namespace transport
