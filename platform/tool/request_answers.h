// Which requests of a capture never got their reply: the host was killed, crashed or hung
// while it served them, or the capture ends before the reply.
#ifndef EXTRUN_TOOL_REQUEST_ANSWERS_H_
#define EXTRUN_TOOL_REQUEST_ANSWERS_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "capture/capture_reader.h"

namespace tool {

// Two passes over the records in file order: Note in the first, NeverAnswered in the second.
// The host answers the requests of an object in order, so what an object leaves open at its end
// are its last requests. A channel name that a new object attaches on (the old one ended) starts
// afresh: only counts per object, and per control channel, are kept, whatever the file's length.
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
  // A new user of a channel name at `record`: the host start for the control channel, an
  // attach record for an object channel; empty for any other record.
  std::string Begins(const capture::Record& record);

  struct Requests {
    std::uint64_t count = 0;
    // Of the last `count`, those without a reply.
    std::uint64_t open = 0;
    // Requests met so far in the second pass.
    std::uint64_t seen = 0;
  };
  std::string controlChannel_;
  std::set<std::string> objectChannels_;
  // By channel name, one for each user of the name in file order.
  std::map<std::string, std::vector<Requests>> channels_;
  // The second pass: by channel name, the users met so far.
  std::map<std::string, std::size_t> users_;
};

}  // namespace tool

#endif  // EXTRUN_TOOL_REQUEST_ANSWERS_H_
