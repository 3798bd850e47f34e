#include "transport/capture.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <utility>

#include "orb/io/error.h"
#include "transport/append_mapping.h"
#include "transport/message_types.h"
#include "transport/own_file.h"
#include "transport/safe_directory.h"

namespace transport::capture {
namespace {

using capture_format::FieldKey;
using capture_format::RecordKind;

// The capture file, written through a shared mapping: a record costs no system call, and what
// is in the mapping is in the file whatever becomes of the process. Never unmapped while the
// host runs.
constinit AppendMapping mapping;
// A pipe through which the crash record reads the symbolised backtrace that
// backtrace_symbols_fd writes: the record then goes into the file whole, like every other.
int backtraceRead = -1;
int backtraceWrite = -1;

// What the calling thread serves. Trivial and constant-initialised, so that the signal handler
// reads it without any initialisation taking place.
constexpr std::size_t kClassNameCapacity = 256;
struct Serving {
  std::uint64_t objectId;
  std::int64_t requestType;
  std::int64_t memberNumber;
  std::size_t classNameSize;
  char className[kClassNameCapacity];
  // The guard after the parameter records of the call under way, and what a fault in it means.
  const char* guardBegin;
  std::size_t guardSize;
  std::string_view guardAccount;
};
constinit thread_local Serving serving{0, -1, -1, 0, {}, nullptr, 0, {}};

// The crash record is built here: the handler runs once per process.
constexpr std::size_t kCrashRecordCapacity = 64 * 1024;
constexpr int kMaxFrames = 64;
char crashRecord[kCrashRecordCapacity];

constexpr std::size_t kFieldHeaderSize = 1 + 4;

void StoreLE(std::uint64_t value, std::size_t size, char* out) {
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(value >> (8 * i));
}

std::uint64_t MonotonicNanoseconds() {
  struct timespec now = {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

// The fixed part of a record whose bytes after the size field number `size`.
void StoreRecordHeader(RecordKind kind, std::uint8_t flags, std::size_t size, char* out) {
  StoreLE(size, 4, out);
  out[4] = static_cast<char>(kind);
  out[5] = static_cast<char>(flags);
  out[6] = 0;
  out[7] = 0;
  StoreLE(MonotonicNanoseconds(), 8, out + 8);
}

// write alone, for the file header. Async-signal-safe.
bool WriteBytes(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = orb::RetryOnInterrupt([&] { return ::write(fd, data, size); });
    if (written < 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The last record of a file that could be given no more room.
constexpr std::string_view kNoRoomReason = "no room left on its disk";

std::size_t BuildStopRecord(char* out) {
  constexpr std::size_t kSize =
      capture_format::kRecordHeaderSize + kFieldHeaderSize + kNoRoomReason.size();
  static_assert(kSize <= AppendMapping::kStopRecordCapacity);
  StoreRecordHeader(RecordKind::kCaptureStop, 0, kSize - 4, out);
  char* field = out + capture_format::kRecordHeaderSize;
  field[0] = static_cast<char>(FieldKey::kReason);
  StoreLE(kNoRoomReason.size(), 4, field + 1);
  std::memcpy(field + kFieldHeaderSize, kNoRoomReason.data(), kNoRoomReason.size());
  return kSize;
}

// Turns capturing off for good once the file takes no more records (a failure to give it room,
// or the most a mapping holds): the file then ends with whole records.
void Append(const AppendMapping::Part* parts, int count, bool mayGrow) {
  if (!mapping.Append(parts, count, mayGrow) && !mapping.IsOpen()) {
    internal::enabled.store(false, std::memory_order_relaxed);
  }
}

// Appends one field to the crash record at `out`, up to `end`; answers the new end of the
// record, `out` when the field does not fit.
char* PutField(char* out, const char* end, FieldKey key, const char* data, std::size_t size) {
  if (static_cast<std::size_t>(end - out) < kFieldHeaderSize + size) return out;
  out[0] = static_cast<char>(key);
  StoreLE(size, 4, out + 1);
  std::memcpy(out + kFieldHeaderSize, data, size);
  return out + kFieldHeaderSize + size;
}

char* PutNumber(char* out, const char* end, FieldKey key, std::uint64_t value) {
  char bytes[8];
  StoreLE(value, 8, bytes);
  return PutField(out, end, key, bytes, sizeof bytes);
}

// Appends the backtrace of the calling thread as a text field, one frame a line.
char* PutBacktrace(char* out, const char* end) {
  if (backtraceRead == -1 || static_cast<std::size_t>(end - out) <= kFieldHeaderSize) return out;
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  // Whatever an earlier call left in the pipe is not ours.
  char* const text = out + kFieldHeaderSize;
  while (::read(backtraceRead, text, static_cast<std::size_t>(end - text)) > 0) {
  }
  ::backtrace_symbols_fd(frames, count, backtraceWrite);
  std::size_t size = 0;
  for (;;) {
    const ssize_t got =
        ::read(backtraceRead, text + size, static_cast<std::size_t>(end - text) - size);
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  out[0] = static_cast<char>(FieldKey::kBacktrace);
  StoreLE(size, 4, out + 1);
  return text + size;
}

// The file `name` of `directory`, locked for this process and emptied; invalid when it is
// refused, or when another process holds it (`held` then says so).
orb::UniqueFd OpenCaptureFile(int directory, const std::string& name, bool& held) {
  held = false;
  orb::UniqueFd file = OpenOwnFileAt(directory, name, false, OwnFileUse::kMap);
  if (!file.Valid()) return {};
  if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
    held = errno == EWOULDBLOCK;
    return {};
  }
  if (::ftruncate(file.Get(), 0) != 0) return {};
  return file;
}

}  // namespace

bool Start(const std::string& path, std::string* reason) {
  std::string unused;
  std::string& why = reason != nullptr ? *reason : unused;
  std::string directoryPath;
  std::string name;
  SplitPath(path, directoryPath, name);
  const orb::UniqueFd directory = OpenSafeDirectory(directoryPath, DirectoryOwner::kAnySafe, why);
  if (!directory.Valid()) return false;
  bool held = false;
  orb::UniqueFd file = OpenCaptureFile(directory.Get(), name, held);
  if (held) {
    // Another host captures into this file (a platform that starts its hosts with one
    // environment, say): emptying it would pull the file from under that host's mapping. This
    // host takes a file of its own beside it.
    name += "." + std::to_string(::getpid());
    file = OpenCaptureFile(directory.Get(), name, held);
  }
  if (!file.Valid()) {
    why = directoryPath + "/" + name +
          " cannot be opened as a regular file of this user with one link, or is held";
    return false;
  }
  char header[capture_format::kHeaderSize];
  std::memcpy(header, capture_format::kMagic, sizeof capture_format::kMagic);
  StoreLE(capture_format::kVersion, 4, header + sizeof capture_format::kMagic);
  if (!WriteBytes(file.Get(), header, sizeof header) ||
      !mapping.Open(std::move(file), sizeof header, BuildStopRecord)) {
    why = "no room for " + path + " on its disk, or it cannot be mapped";
    return false;
  }
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0) {
    backtraceRead = pipeEnds[0];
    backtraceWrite = pipeEnds[1];
  }
  // The first backtrace loads the unwinder; that must not happen inside the signal handler.
  void* frame[2];
  ::backtrace(frame, 2);
  internal::enabled.store(true, std::memory_order_relaxed);
  return true;
}

void Finish() {
  internal::enabled.store(false, std::memory_order_relaxed);
  mapping.Close();
}

void CutForCrash() {
  internal::enabled.store(false, std::memory_order_relaxed);
  mapping.CutAtOnce();
}

void StopForTesting() {
  Finish();
  mapping.Reset();
  for (int* end : {&backtraceRead, &backtraceWrite}) {
    if (*end != -1) ::close(*end);
    *end = -1;
  }
}

void RecordFrame(RecordKind kind, std::uint8_t flags, std::string_view channel,
                 const std::uint8_t* body, std::size_t received, std::uint32_t announced) {
  if (!Enabled()) return;
  constexpr std::size_t kPrefixSize = capture_format::kRecordHeaderSize + 4 + 2;
  const std::size_t nameSize = std::min<std::size_t>(channel.size(), 0xFFFF);
  constexpr std::size_t kMaxRecordSize = std::numeric_limits<std::uint32_t>::max();
  const std::size_t room = kMaxRecordSize - (kPrefixSize - 4) - nameSize;
  if (received > room) {
    received = room;
    flags |= capture_format::kFrameShortened;
  }
  char prefix[kPrefixSize];
  StoreRecordHeader(kind, flags, kPrefixSize - 4 + nameSize + received, prefix);
  StoreLE(announced, 4, prefix + capture_format::kRecordHeaderSize);
  StoreLE(nameSize, 2, prefix + capture_format::kRecordHeaderSize + 4);
  const AppendMapping::Part parts[] = {
      {prefix, sizeof prefix},
      {channel.data(), nameSize},
      {body, received},
  };
  Append(parts, 3, true);
}

Fields& Fields::Add(FieldKey key, std::uint64_t value) {
  char bytes[8];
  StoreLE(value, 8, bytes);
  return Add(key, std::string_view(bytes, sizeof bytes));
}

Fields& Fields::AddSigned(FieldKey key, std::int64_t value) {
  return Add(key, static_cast<std::uint64_t>(value));
}

Fields& Fields::Add(FieldKey key, std::string_view text) {
  char header[kFieldHeaderSize];
  header[0] = static_cast<char>(key);
  StoreLE(text.size(), 4, header + 1);
  bytes.append(header, sizeof header).append(text);
  return *this;
}

void Record(RecordKind kind, const Fields& fields) {
  if (!Enabled()) return;
  char header[capture_format::kRecordHeaderSize];
  StoreRecordHeader(kind, 0, sizeof header - 4 + fields.Bytes().size(), header);
  const AppendMapping::Part parts[] = {
      {header, sizeof header},
      {fields.Bytes().data(), fields.Bytes().size()},
  };
  Append(parts, 2, true);
}

void RecordLibraryLoad(std::string_view path, std::string_view error) {
  if (!Enabled()) return;
  Fields fields;
  fields.Add(FieldKey::kPath, path);
  if (serving.objectId != 0) {
    fields.Add(FieldKey::kLoader, "object").Add(FieldKey::kObjectId, serving.objectId);
  } else {
    fields.Add(FieldKey::kLoader, serving.requestType == kListClassesType ? "probe" : "control");
  }
  fields.Add(FieldKey::kSucceeded, std::uint64_t{error.empty() ? 1u : 0u});
  if (!error.empty()) fields.Add(FieldKey::kError, error);
  Record(RecordKind::kLibraryLoad, fields);
}

void EnterObject(std::uint64_t objectId, std::string_view className) {
  if (!Enabled()) return;
  serving.objectId = objectId;
  serving.classNameSize = std::min(className.size(), kClassNameCapacity);
  std::memcpy(serving.className, className.data(), serving.classNameSize);
}

ServingRequest::ServingRequest(std::int64_t type, std::int64_t member)
    : type(serving.requestType), member(serving.memberNumber), active(Enabled()) {
  if (!active) return;
  serving.requestType = type;
  serving.memberNumber = member;
}

ServingRequest::~ServingRequest() {
  if (!active) return;
  serving.requestType = type;
  serving.memberNumber = member;
}

GuardedCall::GuardedCall(const void* begin, std::size_t size, std::string_view account)
    : begin(serving.guardBegin), size(serving.guardSize), account(serving.guardAccount) {
  serving.guardBegin = static_cast<const char*>(begin);
  serving.guardSize = size;
  serving.guardAccount = account;
  // The handler runs on this thread: the compiler must not move the stores past the call.
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

GuardedCall::~GuardedCall() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  serving.guardBegin = begin;
  serving.guardSize = size;
  serving.guardAccount = account;
}

void RecordCrash(int signalNumber, const void* faultAddress) {
  if (!Enabled()) return;
  char* const begin = crashRecord;
  const char* const end = crashRecord + kCrashRecordCapacity;
  char* out = begin + capture_format::kRecordHeaderSize;
  out = PutNumber(out, end, FieldKey::kSignal, static_cast<std::uint64_t>(signalNumber));
  if (serving.objectId != 0) out = PutNumber(out, end, FieldKey::kObjectId, serving.objectId);
  if (serving.classNameSize != 0) {
    out = PutField(out, end, FieldKey::kClassName, serving.className, serving.classNameSize);
  }
  out =
      PutNumber(out, end, FieldKey::kRequestType, static_cast<std::uint64_t>(serving.requestType));
  out = PutNumber(out, end, FieldKey::kMemberNumber,
                  static_cast<std::uint64_t>(serving.memberNumber));
  const auto fault = reinterpret_cast<std::uintptr_t>(faultAddress);
  const auto guard = reinterpret_cast<std::uintptr_t>(serving.guardBegin);
  if (serving.guardBegin != nullptr && fault >= guard && fault - guard < serving.guardSize) {
    out = PutField(out, end, FieldKey::kReason, serving.guardAccount.data(),
                   serving.guardAccount.size());
  }
  out = PutBacktrace(out, end);
  const auto size = static_cast<std::size_t>(out - begin);
  StoreRecordHeader(RecordKind::kCrash, 0, size - 4, begin);
  // Into the room the file has already: the handler may neither lock nor wait.
  const AppendMapping::Part part = {begin, size};
  Append(&part, 1, false);
}

}  // namespace transport::capture
