// The library paths of a capture's control messages: which libraries the captured platform had
// the host load, and the same messages with every path replaced by the library to replay with.
#ifndef EXTRUN_TOOL_REPLAY_LIBRARY_H_
#define EXTRUN_TOOL_REPLAY_LIBRARY_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "tool/chunk_joiner.h"
#include "values/message.h"

namespace tool {

// The frames to send for one frame read on the control channel.
struct ControlFrames {
  // Whole frames, in order: none while a chunk sequence is still being joined.
  std::vector<values::Bytes> bodies;
  // The message the frames carry, once whole (a chunk sequence joined).
  std::optional<values::Message> message;
};

// Follows the frames read on the control channel in capture order. A path is any "path" of an
// init (0; its own or its "AppInfo"'s) or a set library path (33) message, whether the message
// came whole or as chunk frames (39). A message whose path cannot be known or replaced (a chunk
// sequence that does not join, a cut frame the host would read padded with zeros) throws
// CaptureUnusableError saying why.
class LibraryPaths {
 public:
  // With `library` empty the frames are left as they are and the paths only found.
  explicit LibraryPaths(std::string library) : library_(std::move(library)) {}

  // `frame` read on the control channel, the `number`th record of the capture.
  ControlFrames Next(const capture::Record& frame, std::size_t number);
  // After the last record: a chunk sequence still open cannot be replaced.
  void End() const;

  // The paths found so far, each once, in the order first found.
  const std::vector<std::string>& Found() const { return found_; }

 private:
  ControlFrames Whole(values::Message message, values::Bytes body);
  // Notes the paths of `message` and, with a library given, replaces them; whether it did.
  bool Replace(values::Message& message);
  [[noreturn]] void Refuse(std::size_t number, const std::string& why) const;

  const std::string library_;
  std::vector<std::string> found_;
  // The chunk sequence being joined: where it began, its frames and text so far.
  std::size_t sequenceStart_ = 0;
  std::vector<values::Bytes> pieces_;
  ChunkJoiner chunks_;
};

}  // namespace tool

#endif  // EXTRUN_TOOL_REPLAY_LIBRARY_H_
