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
// The written pages are dropped from the process each time the records pass a multiple of this.
constexpr std::uint64_t kDropStep = 4 * 1024 * 1024;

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
  stopRecord = nullptr;
  stopAt.store(kNotStopped);
  stopEnd.store(kNotStopped);
  dropped.store(0);
  closed.store(false);
}

bool AppendMapping::Open(orb::UniqueFd file, std::uint64_t used, StopRecord stop) {
  Reset();
  stopRecord = stop;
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
  bool grown = false;
  if (base != nullptr && used + kHeadroom <= limit) {
    orb::MutexLock guard(growLock);
    grown = Grow(used + kHeadroom);
  }
  if (!grown) {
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
  if (at + size + kHeadroom > room.load(std::memory_order_acquire) || at + size > limit) {
    if (!mayGrow) {
      if (at >= stopAt.load() || at + size > room.load(std::memory_order_acquire)) return false;
    } else {
      orb::MutexLock guard(growLock);
      // After a stop nothing grows any more, and what was reserved after it is not written: the
      // stop record stays the last.
      const std::uint64_t stopped = stopAt.load();
      if (at >= stopped) return false;
      const bool grown =
          stopped == kNotStopped && at + size <= limit && Grow(at + size + kHeadroom);
      if (!grown) {
        if (at + size > limit || at + size > room.load(std::memory_order_acquire)) {
          Stop(at);
          return false;
        }
        // This record fits the room kept ahead; the stop record follows it.
        if (stopped == kNotStopped) Stop(at + size);
      }
    }
  }
  CopyRecord(base + at, parts, count);
  if (mayGrow && (at + size) / kDropStep != at / kDropStep) DropBefore(at + size);
  return true;
}

void AppendMapping::CopyRecord(char* out, const Part* parts, int count) {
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
}

void AppendMapping::Stop(std::uint64_t at) {
  open.store(false);
  if (at >= stopAt.load()) return;
  stopAt.store(at);
  std::uint64_t stopSize = 0;
  if (stopRecord != nullptr) {
    char record[kStopRecordCapacity];
    const std::size_t size = stopRecord(record);
    // The room kept ahead of every record that found room holds it.
    if (size >= 4 && size <= kStopRecordCapacity && at + size <= room.load()) {
      const Part part = {record, size};
      CopyRecord(base + at, &part, 1);
      stopSize = size;
    }
  }
  stopEnd.store(at + stopSize);
}

void AppendMapping::DropBefore(std::uint64_t upTo) {
  upTo = upTo / kPageSize * kPageSize;
  std::uint64_t from = dropped.load();
  while (from < upTo && !dropped.compare_exchange_weak(from, upTo)) {
  }
  if (from >= upTo) return;
  // The pages stay in the file and its cache; a thread still copying into one of them faults
  // it back in, with what it holds.
  ::madvise(base + from, upTo - from, MADV_DONTNEED);
}

std::uint64_t AppendMapping::CutPoint() const {
  const std::uint64_t stopped = stopEnd.load();
  if (stopped != kNotStopped) return stopped;
  const std::uint64_t used = end.load();
  const std::uint64_t given = room.load();
  return used < given ? used : given;
}

void AppendMapping::CutAtOnce() {
  open.store(false);
  if (base == nullptr || closed.exchange(true)) return;
  if (::ftruncate(fd.Get(), static_cast<off_t>(CutPoint())) != 0) {
    // The zeros stay; a reader takes them for room given ahead.
  }
}

void AppendMapping::Close() {
  open.store(false);
  if (base == nullptr || closed.exchange(true)) return;
  // An append under way takes a few copies; one that does not finish soon is left alone, and
  // the file keeps its room (zeros after the last record) rather than being cut under it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (writers.load() != 0) {
    if (std::chrono::steady_clock::now() > deadline) return;
    ::sched_yield();
  }
  orb::MutexLock guard(growLock);
  if (::ftruncate(fd.Get(), static_cast<off_t>(CutPoint())) != 0) {
    // The zeros stay; a reader takes them for room given ahead.
  }
}

}  // namespace transport
