// The plain-text trace of one channel owner: one entry per line, each written out at once.
#ifndef EXTRUN_TRANSPORT_TRACE_FILE_H_
#define EXTRUN_TRANSPORT_TRACE_FILE_H_

#include <string>
#include <string_view>

#include "orb/io/io.h"
#include "orb/io/unique_fd.h"

namespace transport {

// How Open treats a file that is already there.
enum class TraceOpening {
  // Empties it: a new trace under a name that an earlier process may have used.
  kStartAfresh,
  // Keeps what it holds: a second writer of one trace, whose lines follow the first's.
  kContinue,
};

// Makes `directory`, opened from `path` (transport::OpenSafeDirectory), the directory of this
// process's traces: a trace whose path names a file right inside `path` is created in
// `directory` (openat), wherever `path` leads afterwards. Call before other threads exist.
void SetTraceDirectory(orb::UniqueFd directory, const std::string& path);

class TraceFile {
 public:
  TraceFile() = default;
  ~TraceFile();

  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // Closes any open file, then creates `path` (mode 0600) or opens the file found there, emptied
  // or kept as `opening` says; every line is appended at the end. The trace stays closed,
  // silently, when the path is empty, cannot be opened, names a symbolic link, lies in a
  // directory that OpenSafeDirectory refuses, or is not a regular file with one link owned by
  // this process's effective user: a trace name under /tmp can be prepared by anyone, and the
  // host must not write through it into another file.
  void Open(const std::string& path, TraceOpening opening = TraceOpening::kStartAfresh);

  bool IsOpen() const { return file_.IsOpen(); }

  // Appends `text` and a newline in one write; failures are ignored.
  void WriteLine(std::string_view text);

  void Close() noexcept;

 private:
  // Writes go through orb::IO, which completes short and interrupted writes.
  orb::IO file_;
};

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_TRACE_FILE_H_
