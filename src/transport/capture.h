// The session capture: every frame on every channel and the host's own records of what it did,
// appended to one file (layout in wire/capture_format.h) while the process runs.
//
// Capturing is switched on once, at start-up, before any other thread exists, and stays on
// until the process ends (or the file can take no more). While it is off every entry point
// returns after one relaxed load, so the channels pay nothing for it. While it is on a record
// costs no system call: records are copied into a shared mapping of the file.
#ifndef EXTRUN_TRANSPORT_CAPTURE_H_
#define EXTRUN_TRANSPORT_CAPTURE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wire/capture_format.h"

namespace transport {
// The host's own name for the file layout it writes.
namespace capture_format = wire::capture_format;
}  // namespace transport

namespace transport::capture {

// Names the capture file of a host.
inline constexpr char kCaptureVariable[] = "EXTRUN_CAPTURE";

namespace internal {
inline std::atomic<bool> enabled{false};
}  // namespace internal

inline bool Enabled() { return internal::enabled.load(std::memory_order_relaxed); }

// Starts capturing into `path` under the rules of trace files (its directory opened once by
// OpenSafeDirectory, the file created in it 0600, no symbolic link followed, an existing file
// must be a regular file of this user with one link; it is emptied) and writes the file header.
// The file is locked (flock) while the process lives; when another process holds it, this one
// captures into `path` + "." + its process id instead. False, with capturing off and `reason`
// (when given) saying why, when the file is refused, cannot be mapped or given room on its
// disk. Call once, before other threads exist.
bool Start(const std::string& path, std::string* reason = nullptr);

// Ends capturing as the process ends: no record begins any more, and the file is cut to its
// records once those under way are in (it is left as it is when one takes too long). Until
// then, and in a process that is killed, the file ends in zeros after its last record, room
// given ahead. Once its disk gives no more room, the last record says so (kCaptureStop, reason
// "no room left on its disk") and capturing is off.
void Finish();

// For the fatal-signal handler, after RecordCrash: no record begins any more and the file is cut
// after the records begun, without waiting for them. Async-signal-safe.
void CutForCrash();

// Finish, then unmaps and closes the file, so that a test may start again.
void StopForTesting();

// A frame of `channel`: the `received` bytes at `body` of a body announced as `announced`
// bytes long. `flags` are those of capture_format.
void RecordFrame(capture_format::RecordKind kind, std::uint8_t flags, std::string_view channel,
                 const std::uint8_t* body, std::size_t received, std::uint32_t announced);

// The fields of one record of the host's own, built up in order.
class Fields {
 public:
  Fields& Add(capture_format::FieldKey key, std::uint64_t value);
  Fields& AddSigned(capture_format::FieldKey key, std::int64_t value);
  Fields& Add(capture_format::FieldKey key, std::string_view text);
  const std::string& Bytes() const { return bytes; }

 private:
  std::string bytes;
};

void Record(capture_format::RecordKind kind, const Fields& fields);

// A library load by the calling thread: an object thread's (with its object id) or the control
// loop's, whose current request says whether it loads (init, set path) or probes (list classes).
// `error` is the loader's text, empty when the library loaded.
void RecordLibraryLoad(std::string_view path, std::string_view error);

// What the calling thread serves, for the crash record: an object thread names its object once;
// every request is marked while it is served. Class names longer than a crash record keeps are
// cut.
void EnterObject(std::uint64_t objectId, std::string_view className);

// Marks the request of `type` for `member` (-1 for none) as served by this thread until
// destroyed; the request served before is served again afterwards.
class ServingRequest {
 public:
  ServingRequest(std::int64_t type, std::int64_t member);
  ~ServingRequest();
  ServingRequest(const ServingRequest&) = delete;
  ServingRequest& operator=(const ServingRequest&) = delete;

 private:
  std::int64_t type;
  std::int64_t member;
  bool active;
};

// Marks the `size` bytes at `begin` as the guard that ends the parameter records of the call
// this thread makes until destroyed: a crash at an address inside it has `account` as its
// reason in the crash record. `account` must outlive this object; the guard marked before is
// marked again afterwards.
class GuardedCall {
 public:
  GuardedCall(const void* begin, std::size_t size, std::string_view account);
  ~GuardedCall();
  GuardedCall(const GuardedCall&) = delete;
  GuardedCall& operator=(const GuardedCall&) = delete;

 private:
  const char* begin;
  std::size_t size;
  std::string_view account;
};

// Appends the crash record of `signalNumber` for the calling thread: its object id, class name
// and request, the reason when `faultAddress` lies in the guard of the thread's call (see
// GuardedCall), and a backtrace. Async-signal-safe: it allocates nothing, takes no lock of its
// own and copies the record into room the file already has (a record that does not fit is
// lost). Does nothing while capturing is off.
void RecordCrash(int signalNumber, const void* faultAddress = nullptr);

}  // namespace transport::capture

#endif  // EXTRUN_TRANSPORT_CAPTURE_H_
