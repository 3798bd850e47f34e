// Plays the platform's side of a captured session against a fresh host and compares what the
// host says with what the captured host said.
#ifndef EXTRUN_TOOL_CAPTURE_REPLAY_H_
#define EXTRUN_TOOL_CAPTURE_REPLAY_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "peer/timeouts.h"
#include "tool/tool_error.h"

namespace tool {

// The capture cannot be replayed (it holds no session, or frames of channels it never
// opened): the tool exits with status 2, as for a file it cannot read.
class CaptureUnusableError : public ToolError {
 public:
  using ToolError::ToolError;
};

struct ReplayOptions {
  // The host program to start.
  std::string program;
  // Replaces every library path of the captured control messages. Empty only for a capture
  // that loads no library: the host never loads a library that the capture names.
  std::string library;
  // The longest wait for the host and for each of its messages.
  peer::Duration timeout = peer::kDefaultTimeout;
  // When set, called with the reader once it has read the capture through before the host
  // starts (its Warning and Unfinished say where and why the records end), before anything is
  // thrown for what the records hold.
  std::function<void(const capture::CaptureReader&)> surveyed;
};

struct ReplayResult {
  // The number of the host's messages compared, events included.
  std::size_t compared = 0;
  // Empty when the host said what the captured host said; otherwise the first difference in
  // words: where in the capture, which message, which member, what was captured, what came.
  std::string difference;
  // When the captured host crashed and the host crashed again where it did: the signal and
  // the request ("signal 11 in method 2 (Remove)").
  std::string crash;
  // The requests that the captured host never answered (it was killed, crashed or hung while
  // serving them), in words: "the call of method 2 (Remove) on the object channel obj1 of
  // object 1 (Main)". The replay sends them and does not wait for their replies.
  std::vector<std::string> unanswered;
};

// Sends the captured platform's frames in the captured order on the same channels (the frames
// as they travelled, chunk frames and malformed ones included), answers call-backs with the
// captured answers, and compares each of the host's frames with the captured one: replies and
// call-backs one by one in their channel's order, events as a multiset per object (component
// threads may post them in another order), and how the host ended. Throws CaptureUnusableError
// before starting the host when the capture holds no session (no host start record), when it
// loads a library and no library is given ("the capture loads /x/libfoo.so; replay it with
// --library PATH"), or when one of its library paths cannot be replaced; ToolError when the host
// cannot be started. Reads `reader` twice from its first record, a record at a time: once before
// the host starts, once to replay.
ReplayResult ReplayCapture(capture::CaptureReader& reader, const ReplayOptions& options);

}  // namespace tool

#endif  // EXTRUN_TOOL_CAPTURE_REPLAY_H_
