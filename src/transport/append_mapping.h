// An append-only file that every thread of the process writes through one shared memory
// mapping: a record takes its place with one atomic addition and is copied in, so records of
// concurrent threads never interleave and appending makes no system call. What is copied in is
// in the page cache at once and stays in the file when the process dies in any way. The pages
// written are dropped from the process every few MiB (they stay in the file and its cache), so
// that the mapping keeps only a few MiB resident whatever the file's size.
#ifndef EXTRUN_TRANSPORT_APPEND_MAPPING_H_
#define EXTRUN_TRANSPORT_APPEND_MAPPING_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "orb/io/mutex.h"
#include "orb/io/unique_fd.h"

namespace transport {

class AppendMapping {
 public:
  struct Part {
    const void* data;
    std::size_t size;
  };
  // Builds the record that ends the file when it can be given no more room into `out`, whose
  // size is kStopRecordCapacity, and answers its size (at least 4). Async-signal-safe.
  using StopRecord = std::size_t (*)(char* out);
  static constexpr std::size_t kStopRecordCapacity = 256;

  AppendMapping() = default;
  // Close, then unmaps.
  ~AppendMapping();
  AppendMapping(const AppendMapping&) = delete;
  AppendMapping& operator=(const AppendMapping&) = delete;

  // Takes over `file`, a regular file open for reading and writing, and appends after its first
  // `used` bytes (what is beyond them is overwritten). False, with the file closed, when it
  // cannot be mapped or given room. Once room runs out, the record `stop` builds (when given)
  // follows the last record appended, in room kept for it, and nothing is appended after it.
  bool Open(orb::UniqueFd file, std::uint64_t used, StopRecord stop = nullptr);

  // Appends the parts as one record, whose first 4 bytes (in `parts[0]`) are copied last: a
  // reader that finds them zero knows the record was never finished. `mayGrow` false never
  // blocks and makes no system call (for a signal handler): a record that does not fit the
  // room already given is dropped. False when nothing was appended; after a failure to give
  // room, or once the mapping is full, every later append fails too.
  bool Append(const Part* parts, int count, bool mayGrow);

  // Lets no append begin any more, waits a moment for those under way, and cuts the file to the
  // bytes appended (the room given ahead is zeros). The file stays mapped.
  void Close();

  // For a signal handler that ends the process: lets no append begin any more and cuts the file
  // after the records begun, without waiting for them. Async-signal-safe.
  void CutAtOnce();

  // Close, then unmaps and closes the file: the object can be opened again.
  void Reset();

  bool IsOpen() const { return open.load(std::memory_order_acquire); }
  std::uint64_t Used() const { return end.load(std::memory_order_acquire); }

 private:
  // Gives the file room up to at least `needed` bytes. False when it cannot.
  bool Grow(std::uint64_t needed) REQUIRES(growLock);
  // The append reserved at `at` found no room: the stop record goes there unless one went
  // below already.
  void Stop(std::uint64_t at) REQUIRES(growLock);
  // Copies the parts to `out`, the first 4 bytes last.
  static void CopyRecord(char* out, const Part* parts, int count);
  // Drops from the process the whole pages below `upTo` not dropped yet.
  void DropBefore(std::uint64_t upTo);
  // Where the file is cut: after the stop record once there is one, else after every record
  // begun, within the room given.
  std::uint64_t CutPoint() const;

  orb::UniqueFd fd;
  char* base = nullptr;
  std::uint64_t limit = 0;
  std::atomic<bool> open{false};
  // Bytes reserved so far, and bytes the file has room for (allocated on disk, so that a store
  // into the mapping never meets a full disk).
  std::atomic<std::uint64_t> end{0};
  std::atomic<std::uint64_t> room{0};
  // Appends under way, for Close.
  std::atomic<int> writers{0};
  // Taken by whoever gives the file room, stops it or cuts it: one at a time.
  orb::Mutex growLock;
  StopRecord stopRecord = nullptr;
  // Once room ran out, the end of the file: after the stop record at the lowest reservation that
  // found no room. kNotStopped until then.
  static constexpr std::uint64_t kNotStopped = ~std::uint64_t{0};
  std::atomic<std::uint64_t> stopAt{kNotStopped};
  std::atomic<std::uint64_t> stopEnd{kNotStopped};
  // The pages below this many bytes have been dropped from the process.
  std::atomic<std::uint64_t> dropped{0};
  std::atomic<bool> closed{false};
};

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_APPEND_MAPPING_H_
