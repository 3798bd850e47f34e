// Fuzzes what the tool makes of a capture: every record in words and as capture show gives it,
// and the library paths that replay finds and replaces. The input is a whole capture file; a
// capture that replay refuses must be refused with its own error only.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "capture/capture_reader.h"
#include "fuzz/fuzz_check.h"
#include "tool/capture_replay.h"
#include "tool/capture_words.h"
#include "tool/replay_library.h"
#include "values/cbor_codec.h"
#include "values/message.h"

namespace {

constexpr char kLibrary[] = "/replayed/library.so";

// A path of `holder` that the host would load is the library given.
void CheckPath(const values::Message& holder) {
  if (!values::HasMember(holder, "path")) return;
  const std::string path = values::ToText(holder["path"]);
  FUZZ_CHECK(path.empty() || path == kLibrary);
}

// Every whole init or set-library-path message sent names only the library given.
void CheckReplaced(const values::Bytes& body) {
  values::Message message;
  try {
    message = values::DecodeCbor(body.data(), body.size());
  } catch (const std::exception&) {
    return;
  }
  if (!values::HasMember(message, "type") || !message["type"].is_number_integer()) return;
  const auto type = message["type"].get<std::int64_t>();
  if (type != 0 && type != 33) return;
  CheckPath(message);
  if (type == 0 && values::HasMember(message, "AppInfo")) CheckPath(message["AppInfo"]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  capture::CaptureReader reader(data, size);
  tool::CapturedObjects objects;
  capture::Record record;
  while (reader.Next(record)) objects.Note(record);
  reader.Rewind();
  tool::LibraryPaths found("");
  tool::LibraryPaths replaced(kLibrary);
  bool refused = false;
  while (reader.Next(record)) {
    if (record.IsFrame()) {
      tool::DirectionText(record);
      tool::FrameMessage(record);
      tool::FrameHex(record);
      tool::FrameBodyText(record);
      if (!refused && !record.Written()) {
        try {
          found.Next(record, reader.Count());
          const tool::ControlFrames frames = replaced.Next(record, reader.Count());
          for (const values::Bytes& body : frames.bodies) CheckReplaced(body);
        } catch (const tool::CaptureUnusableError&) {
          refused = true;
        }
      }
      continue;
    }
    tool::HostRecordText(record, objects);
    tool::CrashPlaceText(record, objects);
    tool::BacktraceFrames(record);
  }
  if (!refused) {
    try {
      found.End();
    } catch (const tool::CaptureUnusableError&) {
    }
  }
  return 0;
}
