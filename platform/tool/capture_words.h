// A capture's records in words: what capture show prints, and what the tool says when its own
// host fails.
#ifndef EXTRUN_TOOL_CAPTURE_WORDS_H_
#define EXTRUN_TOOL_CAPTURE_WORDS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "tool/description.h"
#include "values/message.h"

namespace tool {

// What the frames of a capture tell about its objects, for naming the members of a crash.
struct CapturedObjects {
  // By object id ("cls_id").
  std::map<std::uint64_t, Description> descriptions;

  // Reads the description (reply 5) of each object whose attach record names its channel, a
  // record at a time in file order.
  void Note(const capture::Record& record);

 private:
  std::map<std::string, std::uint64_t> idOfChannel_;
};

// A host record (not a frame) in one line: "object 1 (Main) not attached: "Initialize"
// answered false", "crash: signal 11 (Segmentation fault) in object 1 (Faulty) during the call
// of method 1 (DereferenceNull)". A crash's backtrace is not part of the line.
std::string HostRecordText(const capture::Record& record, const CapturedObjects& objects);

// How ServedRequestText words a request.
enum class RequestWording {
  // "during the call of method 1 (DereferenceNull)", "while handling control message 4",
  // "during request 10, member 3": a member's label follows its number even where the
  // capture holds no description ("method 3 (method 3)").
  kPlace,
  // "in method 1 (DereferenceNull)", "in control message 4", "in request 10 of object 1 (Main)":
  // a member is named by its number alone where the capture holds no description.
  kBrief,
};

// The request that the thread of a crash, slow-call or component-exception record served, the
// members named by the descriptions of `objects`; "outside any request" for none.
std::string ServedRequestText(const capture::Record& record, const CapturedObjects& objects,
                              RequestWording wording);

// Where a crash record says the host crashed: "in object 1 (Faulty) during the call of method 1
// (DereferenceNull)", "on the main thread while handling control message 4".
std::string CrashPlaceText(const capture::Record& crash, const CapturedObjects& objects);

// The frames of a crash record's backtrace, one a line.
std::vector<std::string> BacktraceFrames(const capture::Record& record);

// The name of a control message: "init", "create object", "set library path", "count objects",
// "list classes"; nullopt for any other.
std::optional<std::string> ControlMessageName(std::int64_t type);

// A frame record's direction: "platform->host" or "host->platform".
std::string DirectionText(const capture::Record& frame);

// A frame's message; nullopt for a frame that was cut on its way to the host or whose body is
// not one message.
std::optional<values::Message> FrameMessage(const capture::Record& frame);

// Up to the first 64 bytes of a frame's body in hex, "..." after them when there are more.
std::string FrameHex(const capture::Record& frame);

// A frame's body: the message in the tool's notation (binary values as @hex words), or what
// it holds when it is not a message; a note when the frame did not travel whole.
std::string FrameBodyText(const capture::Record& frame);

}  // namespace tool

#endif  // EXTRUN_TOOL_CAPTURE_WORDS_H_
