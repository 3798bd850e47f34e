// Which requests of a capture never got their reply: the host was killed, crashed or hung
// while it served them, or the capture ends before the reply.
#ifndef EXTRUN_TOOL_REQUEST_ANSWERS_H_
#define EXTRUN_TOOL_REQUEST_ANSWERS_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "capture/capture_reader.h"

namespace tool {

// Two passes over the records in file order: Note in the first, NeverAnswered in the second.
// The host answers the requests of a channel in order, so what a channel leaves open at the
// end are its last requests; only counts per channel are kept, whatever the file's length.
class RequestAnswers {
 public:
  // The requests of the control channel and of every object channel named by an attach
  // record, and the replies to them.
  void Note(const capture::Record& record);
  // Whether `record` is a request that got no reply before the file's end.
  bool NeverAnswered(const capture::Record& record);

  // The words that mark such a request.
  static constexpr char kMark[] = "(never answered)";

 private:
  enum class Role { kNone, kRequest, kReply };
  Role RoleOf(const capture::Record& record);

  struct Requests {
    std::uint64_t count = 0;
    // Of the last `count`, those without a reply.
    std::uint64_t open = 0;
    // Requests met so far in the second pass.
    std::uint64_t seen = 0;
  };
  std::string controlChannel_;
  std::set<std::string> objectChannels_;
  std::map<std::string, Requests> channels_;
};

}  // namespace tool

#endif  // EXTRUN_TOOL_REQUEST_ANSWERS_H_
