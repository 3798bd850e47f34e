#include "capture/capture_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "orb/io/error.h"

namespace capture {
namespace {

namespace format = wire::capture_format;

// The payload of a frame record before the channel name: announced length, name length.
constexpr std::size_t kFramePrefixSize = 4 + 2;
constexpr std::size_t kFieldHeaderSize = 1 + 4;
// The bytes looked at a time when checking that the rest of a file is zeros, and read ahead
// of the records.
constexpr std::size_t kZeroScanBlock = 64 * 1024;
constexpr std::size_t kReadAhead = 256 * 1024;

// Reads a little-endian number: the bytes 2C 01 give 0x2C + (0x01 << 8) = 300. `size` may be at
// most 8, since a larger one would shift past the 64-bit value. There is no bounds check here, so
// callers must first make sure the bytes exist.
std::uint64_t LoadLE(const std::uint8_t* in, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  return value;
}

// Fills the kind's part of `record` from `payload`; false when it does not hold together.
bool ParseFrame(const std::uint8_t* payload, std::size_t size, Record& record) {
  if (size < kFramePrefixSize) return false;
  record.announced = static_cast<std::uint32_t>(LoadLE(payload, 4));
  const std::size_t nameSize = LoadLE(payload + 4, 2);
  // Subtracting on the left cannot wrap, because the prefix is already known to fit. A 20-byte
  // payload leaves 14 bytes, so a name length of 15 is refused.
  if (size - kFramePrefixSize < nameSize) return false;
  const auto* name = payload + kFramePrefixSize;
  record.channel.assign(name, name + nameSize);
  // The body is whatever follows the name, possibly nothing; its length is not compared with
  // `announced`.
  record.body.assign(name + nameSize, payload + size);
  return true;
}

// Fields lie back to back until the payload is used up, so an empty payload is valid and gives
// none. Unknown and repeated keys are kept in file order. On false, `record` may already hold the
// fields before the fault.
bool ParseFields(const std::uint8_t* payload, std::size_t size, Record& record) {
  std::size_t at = 0;
  while (at < size) {
    if (size - at < kFieldHeaderSize) return false;
    const auto key = static_cast<FieldKey>(payload[at]);
    const std::size_t length = LoadLE(payload + at + 1, 4);
    at += kFieldHeaderSize;
    // A 13-byte payload holding one 8-byte number passes: 5 header bytes leave 8, and `at` ends at
    // 13.
    if (size - at < length) return false;
    record.fields.push_back({key, std::string(payload + at, payload + at + length)});
    at += length;
  }
  return true;
}

bool KnownHostRecord(RecordKind kind) {
  return kind >= RecordKind::kHostStart && kind <= RecordKind::kComponentException;
}

}  // namespace

bool Record::IsFrame() const {
  return kind == RecordKind::kFrameRead || kind == RecordKind::kFrameWritten;
}

bool Record::Incomplete() const { return (flags & format::kFrameIncomplete) != 0; }

// The first field with the key decides: if it is not exactly 8 bytes long the answer is empty,
// even when a later field with the same key would fit.
std::optional<std::uint64_t> Record::Number(FieldKey key) const {
  for (const Field& field : fields) {
    if (field.key != key) continue;
    if (field.bytes.size() != 8) return std::nullopt;
    return LoadLE(reinterpret_cast<const std::uint8_t*>(field.bytes.data()), 8);
  }
  return std::nullopt;
}

// Reinterprets the same 64 bits as two's complement, so eight FF bytes give -1.
std::optional<std::int64_t> Record::Signed(FieldKey key) const {
  const std::optional<std::uint64_t> value = Number(key);
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

// Returns the first match byte for byte; a field that is present but empty gives an empty string,
// not nullopt.
std::optional<std::string> Record::Text(FieldKey key) const {
  for (const Field& field : fields) {
    if (field.key == key) return field.bytes;
  }
  return std::nullopt;
}

std::vector<std::string> Record::Texts(FieldKey key) const {
  std::vector<std::string> texts;
  for (const Field& field : fields) {
    if (field.key == key) texts.push_back(field.bytes);
  }
  return texts;
}

CaptureReader::CaptureReader(const std::string& path)
    : CaptureReader(orb::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), path) {}

CaptureReader::CaptureReader(orb::UniqueFd file, const std::string& name) : file_(std::move(file)) {
  struct stat status = {};
  if (!file_.Valid() || ::fstat(file_.Get(), &status) != 0) {
    error_ = "cannot open " + name + ": " + std::strerror(errno);
    return;
  }
  // Records that a running host adds after this are read only after ReadOn.
  size_ = static_cast<std::uint64_t>(status.st_size);
  Rewind();
}

CaptureReader::CaptureReader(const std::uint8_t* data, std::size_t size)
    : data_(data), size_(size) {
  Rewind();
}

std::size_t CaptureReader::ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
  if (offset >= size_) return 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
  if (data_ != nullptr) {
    std::memcpy(out, data_ + offset, size);
    return size;
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = orb::RetryOnInterrupt([&] {
      return ::pread(file_.Get(), out + done, size - done, static_cast<off_t>(offset + done));
    });
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

const std::uint8_t* CaptureReader::View(std::uint64_t offset, std::size_t size) {
  if (offset > size_ || size > size_ - offset) return nullptr;
  if (data_ != nullptr) return data_ + offset;
  if (offset < windowStart_ || offset + size > windowStart_ + windowFill_) {
    window_.resize(std::max(kReadAhead, size));
    windowStart_ = offset;
    windowFill_ = ReadAt(offset, window_.data(), window_.size());
    if (windowFill_ < size) return nullptr;
  }
  return window_.data() + (offset - windowStart_);
}

bool CaptureReader::ZerosToEnd(std::uint64_t offset) {
  std::uint8_t block[kZeroScanBlock];
  while (offset < size_) {
    const std::size_t got = ReadAt(offset, block, sizeof block);
    if (got == 0) return false;
    if (!std::all_of(block, block + got, [](std::uint8_t byte) { return byte == 0; })) {
      return false;
    }
    offset += got;
  }
  return true;
}

void CaptureReader::Rewind() {
  at_ = format::kHeaderSize;
  count_ = 0;
  ended_ = false;
  unfinished_ = false;
  stopped_.reset();
  warning_.clear();
  if (!error_.empty() || version_ != 0) return;
  std::uint8_t header[format::kHeaderSize];
  if (ReadAt(0, header, sizeof header) < sizeof header ||
      std::memcmp(header, format::kMagic, sizeof format::kMagic) != 0) {
    error_ = "not a capture file";
    return;
  }
  const auto version = static_cast<std::uint32_t>(LoadLE(header + sizeof format::kMagic, 4));
  if (version != format::kVersion) {
    error_ = "capture format version " + std::to_string(version) +
             " is not known to this reader (it reads version " + std::to_string(format::kVersion) +
             ")";
    return;
  }
  version_ = version;
}

void CaptureReader::ReadOn() {
  if (!file_.Valid()) return;
  struct stat status = {};
  if (::fstat(file_.Get(), &status) != 0) return;
  size_ = static_cast<std::uint64_t>(status.st_size);
  // What was read ahead may be room that the host has filled since.
  windowFill_ = 0;
  ended_ = false;
  unfinished_ = false;
  warning_.clear();
  if (version_ != 0) return;
  // The header was not there yet.
  error_.clear();
  Rewind();
}

bool CaptureReader::Stop(std::string warning) {
  ended_ = true;
  warning_ = std::move(warning);
  return false;
}

bool CaptureReader::Next(Record& record) {
  if (!error_.empty() || ended_) return false;
  const std::size_t number = count_ + 1;
  if (at_ >= size_) return Stop(stopped_.value_or(""));
  const std::uint64_t left = size_ - at_;
  const std::uint8_t* sizeField = View(at_, 4);
  const std::uint64_t recordSize = sizeField == nullptr ? 0 : 4 + LoadLE(sizeField, 4);
  if (recordSize <= 4) {
    // Zeros to the end are room the host gave the file ahead of its records and never used:
    // a host that ends normally cuts them off. A record that was begun and never finished has
    // a zero size but bytes after it.
    if (ZerosToEnd(at_)) {
      unfinished_ = !stopped_;
      return Stop(
          stopped_.value_or("the host did not finish the capture: zero bytes where record " +
                            std::to_string(number) + " would begin"));
    }
    if (recordSize == 4) {
      return Stop("record " + std::to_string(number) +
                  " was never finished (its size is 0); reading stopped there");
    }
  }
  if (left < format::kRecordHeaderSize || left < recordSize) {
    return Stop("the file is cut inside record " + std::to_string(number) + " (" +
                std::to_string(left) + " bytes of " +
                (left < 4 ? std::string("its header") : std::to_string(recordSize)) +
                "); the records before it are whole");
  }
  if (recordSize < format::kRecordHeaderSize) {
    return Stop("record " + std::to_string(number) + " is malformed (size " +
                std::to_string(recordSize) + "); reading stopped there");
  }
  const std::uint8_t* bytes = View(at_, static_cast<std::size_t>(recordSize));
  if (bytes == nullptr) {
    return Stop("the file could not be read inside record " + std::to_string(number) +
                "; the records before it are whole");
  }
  record.kind = static_cast<RecordKind>(bytes[4]);
  record.flags = bytes[5];
  record.time = LoadLE(bytes + 8, 8);
  record.channel.clear();
  record.announced = 0;
  record.body.clear();
  record.fields.clear();
  const std::uint8_t* payload = bytes + format::kRecordHeaderSize;
  const std::size_t payloadSize = static_cast<std::size_t>(recordSize) - format::kRecordHeaderSize;
  bool whole = true;
  if (record.IsFrame()) {
    whole = ParseFrame(payload, payloadSize, record);
  } else if (KnownHostRecord(record.kind)) {
    whole = ParseFields(payload, payloadSize, record);
  } else {
    record.body.assign(payload, payload + payloadSize);
  }
  if (!whole) {
    return Stop("record " + std::to_string(number) + " (" + KindName(record.kind) +
                ") is malformed; reading stopped there");
  }
  if (record.kind == RecordKind::kCaptureStop && !stopped_) {
    stopped_ = "the capture stopped after " + std::to_string(count_) +
               (count_ == 1 ? " record: " : " records: ") +
               record.Text(FieldKey::kReason).value_or("(no reason given)");
  }
  at_ += recordSize;
  ++count_;
  return true;
}

namespace {

Capture ReadAll(CaptureReader& reader) {
  Capture capture{.error = reader.Error(), .version = reader.Version()};
  if (!capture.error.empty()) return capture;
  Record record;
  while (reader.Next(record)) capture.records.push_back(record);
  capture.warning = reader.Warning();
  return capture;
}

}  // namespace

Capture ReadCaptureFile(const std::string& path) {
  CaptureReader reader(path);
  return ReadAll(reader);
}

Capture ParseCapture(const std::uint8_t* data, std::size_t size) {
  CaptureReader reader(data, size);
  return ReadAll(reader);
}

std::string KindName(RecordKind kind) {
  switch (kind) {
    case RecordKind::kFrameRead:
      return "frame read";
    case RecordKind::kFrameWritten:
      return "frame written";
    case RecordKind::kHostStart:
      return "host start";
    case RecordKind::kLibraryLoad:
      return "library load";
    case RecordKind::kObjectAttach:
      return "object attach";
    case RecordKind::kObjectEnd:
      return "object end";
    case RecordKind::kControlEnd:
      return "control loop end";
    case RecordKind::kCrash:
      return "crash";
    case RecordKind::kCaptureStop:
      return "capture stop";
    case RecordKind::kSlowCall:
      return "slow call";
    case RecordKind::kComponentException:
      return "component exception";
  }
  return "record kind " + std::to_string(static_cast<unsigned>(kind));
}

std::string FieldName(FieldKey key) {
  switch (key) {
    case FieldKey::kHostId:
      return "host id";
    case FieldKey::kProcessId:
      return "process id";
    case FieldKey::kVersion:
      return "version";
    case FieldKey::kArgument:
      return "argument";
    case FieldKey::kPath:
      return "path";
    case FieldKey::kLoader:
      return "loader";
    case FieldKey::kObjectId:
      return "object id";
    case FieldKey::kSucceeded:
      return "succeeded";
    case FieldKey::kError:
      return "error";
    case FieldKey::kClassName:
      return "class";
    case FieldKey::kReason:
      return "reason";
    case FieldKey::kExtensionName:
      return "extension";
    case FieldKey::kSignal:
      return "signal";
    case FieldKey::kRequestType:
      return "request type";
    case FieldKey::kMemberNumber:
      return "member number";
    case FieldKey::kBacktrace:
      return "backtrace";
    case FieldKey::kChannel:
      return "channel";
    case FieldKey::kCallbackChannel:
      return "callback channel";
    case FieldKey::kElapsed:
      return "elapsed";
  }
  return "field " + std::to_string(static_cast<unsigned>(key));
}

}  // namespace capture
