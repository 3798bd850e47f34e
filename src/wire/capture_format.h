// The layout of a session capture file, shared by the host that writes it and the tools that
// read it. docs/capture-format.md describes it for readers in other languages.
//
// A file is a header, then records back to back until the end:
//   header:  kMagic (8 bytes), then the format version (u32)
//   record:  u32 size (the bytes after this field), u8 kind, u8 flags, u16 zero,
//            u64 monotonic time in nanoseconds, then the payload of the kind
// All integers are little-endian. Every record takes its place whole, so records of concurrent
// threads follow one another and never interleave. A file that a host did not finish (it was
// killed, or still runs) ends in zeros after its last record: room given ahead.
#ifndef EXTRUN_WIRE_CAPTURE_FORMAT_H_
#define EXTRUN_WIRE_CAPTURE_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace wire::capture_format {

inline constexpr std::uint8_t kMagic[8] = {'E', 'X', 'T', 'R', 'U', 'N', 'C', 'P'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = sizeof kMagic + 4;

// The fixed part of every record, its size field included.
inline constexpr std::size_t kRecordHeaderSize = 4 + 1 + 1 + 2 + 8;

enum class RecordKind : std::uint8_t {
  // A frame as it travelled, whole and byte for byte. Payload: u32 announced body length,
  // u16 channel name length, the channel name (as the host connected it), then the body bytes
  // (the length prefix is not repeated).
  kFrameRead = 1,
  kFrameWritten = 2,
  // Records of the host's own; their payload is a list of fields (below).
  kHostStart = 16,
  kLibraryLoad = 17,
  kObjectAttach = 18,
  kObjectEnd = 19,
  kControlEnd = 20,
  kCrash = 21,
  // The host stopped capturing before its end: the file could be given no more room. Written in
  // room kept for it, so that the file says why it ends. Fields: reason.
  kCaptureStop = 22,
  // A request is still running long after it began; repeated at doubling intervals while it
  // runs. Fields: object id, request type, member number, elapsed, reason (the words).
  kSlowCall = 23,
  // An exception escaped a component's call; the platform got the reply an error gets.
  // Fields: object id, request type, member number, reason (the words).
  kComponentException = 24,
};

// Flags of frame records.
// kFrameRead: the stream ended or failed inside the frame; the body holds the bytes that did
// arrive, fewer than announced. kFrameWritten: the write failed; the platform may have received
// all of the frame, part of it or nothing.
inline constexpr std::uint8_t kFrameIncomplete = 1;
// The body was too long for a record (the record's size would pass 32 bits): only its first
// bytes are kept.
inline constexpr std::uint8_t kFrameShortened = 2;

// A field: u8 key, u32 length, then that many bytes. Integers are 8 bytes (u64, or i64 where
// the key says signed), texts UTF-8 without a terminator. A key may repeat (kArgument); readers
// skip keys they do not know.
enum class FieldKey : std::uint8_t {
  kHostId = 1,            // u64                          start
  kProcessId = 2,         // u64                          start
  kVersion = 3,           // text, extrun's version       start
  kArgument = 4,          // text, repeated in order      start
  kPath = 5,              // text                         library load
  kLoader = 6,            // text: control, probe, object library load
  kObjectId = 7,          // u64 ("cls_id")               library load (object), attach, end, crash
  kSucceeded = 8,         // u64, 1 or 0                  library load, attach
  kError = 9,             // text, the loader's error     library load (failed)
  kClassName = 10,        // text                         attach, crash
  kReason = 11,           // text                         attach, object end, control end, crash
  kExtensionName = 12,    // text                         attach (succeeded)
  kSignal = 13,           // u64                          crash
  kRequestType = 14,      // i64, -1 outside a request    crash
  kMemberNumber = 15,     // i64, -1 when none            crash
  kBacktrace = 16,        // text, one frame a line       crash
  kChannel = 17,          // text, object channel name    attach
  kCallbackChannel = 18,  // text                       attach
  kElapsed = 19,          // u64, milliseconds            slow call
};

}  // namespace wire::capture_format

#endif  // EXTRUN_WIRE_CAPTURE_FORMAT_H_
