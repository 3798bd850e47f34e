#include "capture/capture_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace capture {
namespace {

namespace format = transport::capture_format;

// The payload of a frame record before the channel name: announced length, name length.
constexpr std::size_t kFramePrefixSize = 4 + 2;
constexpr std::size_t kFieldHeaderSize = 1 + 4;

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
  if (size - kFramePrefixSize < nameSize) return false;
  const auto* name = payload + kFramePrefixSize;
  record.channel.assign(name, name + nameSize);
  record.body.assign(name + nameSize, payload + size);
  return true;
}

bool ParseFields(const std::uint8_t* payload, std::size_t size, Record& record) {
  std::size_t at = 0;
  while (at < size) {
    if (size - at < kFieldHeaderSize) return false;
    const auto key = static_cast<FieldKey>(payload[at]);
    const std::size_t length = LoadLE(payload + at + 1, 4);
    at += kFieldHeaderSize;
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

std::optional<std::uint64_t> Record::Number(FieldKey key) const {
  for (const Field& field : fields) {
    if (field.key != key) continue;
    if (field.bytes.size() != 8) return std::nullopt;
    return LoadLE(reinterpret_cast<const std::uint8_t*>(field.bytes.data()), 8);
  }
  return std::nullopt;
}

std::optional<std::int64_t> Record::Signed(FieldKey key) const {
  const std::optional<std::uint64_t> value = Number(key);
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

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

Capture ReadCaptureFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Capture{.error = "cannot open " + path};
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  if (file.bad()) return Capture{.error = "cannot read " + path};
  return ParseCapture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

Capture ParseCapture(const std::uint8_t* data, std::size_t size) {
  Capture capture;
  if (size < format::kHeaderSize || std::memcmp(data, format::kMagic, sizeof format::kMagic) != 0) {
    capture.error = "not a capture file";
    return capture;
  }
  capture.version = static_cast<std::uint32_t>(LoadLE(data + sizeof format::kMagic, 4));
  if (capture.version != format::kVersion) {
    capture.error = "capture format version " + std::to_string(capture.version) +
                    " is not known to this reader (it reads version " +
                    std::to_string(format::kVersion) + ")";
    return capture;
  }

  std::size_t at = format::kHeaderSize;
  while (at < size) {
    const std::size_t number = capture.records.size() + 1;
    const std::size_t left = size - at;
    const std::size_t recordSize = left < 4 ? 0 : 4 + LoadLE(data + at, 4);
    if (recordSize <= 4) {
      // Zeros to the end are room the host gave the file ahead of its records and never used:
      // a host that ends normally cuts them off. A record that was begun and never finished has
      // a zero size but bytes after it.
      const auto isZero = [](std::uint8_t byte) { return byte == 0; };
      if (std::all_of(data + at, data + size, isZero)) {
        capture.warning = "the file ends in " + std::to_string(left) + " zero bytes where record " +
                          std::to_string(number) +
                          " would begin: the host did not end its capture (it crashed, was "
                          "killed, or still runs); the records before are whole";
        break;
      }
      if (recordSize == 4) {
        capture.warning = "record " + std::to_string(number) +
                          " was never finished (its size is 0); reading stopped there";
        break;
      }
    }
    if (left < format::kRecordHeaderSize || left < recordSize) {
      capture.warning = "the file is cut inside record " + std::to_string(number) + " (" +
                        std::to_string(left) + " bytes of " +
                        (left < 4 ? std::string("its header") : std::to_string(recordSize)) +
                        "); the records before it are whole";
      break;
    }
    if (recordSize < format::kRecordHeaderSize) {
      capture.warning = "record " + std::to_string(number) + " is malformed (size " +
                        std::to_string(recordSize) + "); reading stopped there";
      break;
    }
    const std::uint8_t* record = data + at;
    Record parsed{.kind = static_cast<RecordKind>(record[4]),
                  .flags = record[5],
                  .time = LoadLE(record + 8, 8)};
    const std::uint8_t* payload = record + format::kRecordHeaderSize;
    const std::size_t payloadSize = recordSize - format::kRecordHeaderSize;
    bool whole = true;
    if (parsed.IsFrame()) {
      whole = ParseFrame(payload, payloadSize, parsed);
    } else if (KnownHostRecord(parsed.kind)) {
      whole = ParseFields(payload, payloadSize, parsed);
    } else {
      parsed.body.assign(payload, payload + payloadSize);
    }
    if (!whole) {
      capture.warning = "record " + std::to_string(number) + " (" + KindName(parsed.kind) +
                        ") is malformed; reading stopped there";
      break;
    }
    capture.records.push_back(std::move(parsed));
    at += recordSize;
  }
  return capture;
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
