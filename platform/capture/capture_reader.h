// Reading a session capture file that a host wrote (EXTRUN_CAPTURE): its frames and the host's
// own records, in the order they were written.
//
// The reader never throws and never trusts the file: a file cut short (the host killed while it
// wrote) is read up to its last whole record and says so in its warning; a record that does not
// hold together ends the reading the same way. Only a file that is not a capture at all, or of
// a version this reader does not know, gives nothing but an error.
#ifndef EXTRUN_CAPTURE_CAPTURE_READER_H_
#define EXTRUN_CAPTURE_CAPTURE_READER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orb/io/unique_fd.h"
#include "wire/capture_format.h"

namespace capture {

using wire::capture_format::FieldKey;
using wire::capture_format::RecordKind;

struct Field {
  FieldKey key;
  std::string bytes;
};

struct Record {
  RecordKind kind;
  std::uint8_t flags = 0;
  // Monotonic clock of the host, in nanoseconds; only differences mean anything.
  std::uint64_t time = 0;

  // Frame records (kFrameRead, kFrameWritten).
  std::string channel;
  std::uint32_t announced = 0;
  std::vector<std::uint8_t> body;

  // Records of the host's own, in the order written. Records of kinds this reader does not know
  // keep their payload whole in `body`.
  std::vector<Field> fields;

  bool IsFrame() const;
  // kFrameWritten: sent by the host; kFrameRead: received from the platform.
  bool Written() const { return kind == RecordKind::kFrameWritten; }
  // A frame that did not travel whole (cut on reading, failed on writing).
  bool Incomplete() const;

  // The first field of `key`: as an unsigned or a signed number (nullopt unless 8 bytes), as
  // text; every field of `key` as texts.
  std::optional<std::uint64_t> Number(FieldKey key) const;
  std::optional<std::int64_t> Signed(FieldKey key) const;
  std::optional<std::string> Text(FieldKey key) const;
  std::vector<std::string> Texts(FieldKey key) const;
};

// Reads a capture one record at a time, holding only the record in hand: its memory is bounded
// by the largest record, whatever the number of records. Rewind starts another pass.
class CaptureReader {
 public:
  // Opens the file at `path` and reads its header; Error() says why it cannot be read.
  explicit CaptureReader(const std::string& path);
  // Reads the file already open as `file`; `name` names it in Error().
  CaptureReader(orb::UniqueFd file, const std::string& name);
  // Reads a capture held in memory; `data` must outlive the reader.
  CaptureReader(const std::uint8_t* data, std::size_t size);
  CaptureReader(const CaptureReader&) = delete;
  CaptureReader& operator=(const CaptureReader&) = delete;

  // Empty when the header was read; otherwise why nothing can be read.
  const std::string& Error() const { return error_; }
  std::uint32_t Version() const { return version_; }

  // Fills `record` with the next whole record, reusing its buffers, and returns true; false
  // after the last one.
  bool Next(Record& record);
  // Once Next has returned false: empty when the file ended after a whole record; otherwise
  // why reading stopped where it did (a cut last record, a record that does not hold
  // together, room the host never used, a capture that the host stopped and why).
  const std::string& Warning() const { return warning_; }
  // True once Next has returned false because the file ends in room the host gave it and never
  // used: the host did not finish the capture, and the records before are whole.
  bool Unfinished() const { return unfinished_; }
  // The number of records read so far in this pass.
  std::size_t Count() const { return count_; }
  // Back to the first record.
  void Rewind();
  // Once Next has returned false: takes in what a running host has written to the file since
  // (the file's size is looked at again), so that Next goes on after the last whole record
  // read, or reads the header again if it could not be read. The warning is that of the next
  // stop.
  void ReadOn();

 private:
  // Copies up to `size` bytes of the capture from `offset` into `out`; the number copied.
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t size);
  // The `size` bytes at `offset`, read ahead in blocks; nullptr when fewer can be read. Valid
  // until the next call.
  const std::uint8_t* View(std::uint64_t offset, std::size_t size);
  bool ZerosToEnd(std::uint64_t offset);
  bool Stop(std::string warning);

  orb::UniqueFd file_;
  const std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t at_ = 0;
  // Bytes of the file from windowStart_: a block read ahead, or one record larger than that.
  std::vector<std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
  std::size_t windowFill_ = 0;
  std::string error_;
  std::uint32_t version_ = 0;
  std::size_t count_ = 0;
  bool ended_ = false;
  bool unfinished_ = false;
  // The words of a capture stop record, once one was read.
  std::optional<std::string> stopped_;
  std::string warning_;
};

// A whole capture in memory, for small captures and tests; the commands read record by record.
struct Capture {
  // Empty when the file was read; otherwise why nothing could be read.
  std::string error;
  std::uint32_t version = 0;
  std::vector<Record> records;
  // Empty when the file ended after a whole record; otherwise what was wrong where reading
  // stopped (a cut last record, a record that does not hold together).
  std::string warning;
};

// Reads the file at `path`.
Capture ReadCaptureFile(const std::string& path);

// Reads a capture held in memory.
Capture ParseCapture(const std::uint8_t* data, std::size_t size);

// The name of a record kind and of a field key, in words ("frame read", "library load",
// "object id"); a number for one this reader does not know.
std::string KindName(RecordKind kind);
std::string FieldName(FieldKey key);

}  // namespace capture

#endif  // EXTRUN_CAPTURE_CAPTURE_READER_H_
