// A session capture at a glance: per member its calls, errors, call-backs, bytes, latency and
// calls never answered; per object when it was created, when it ended and why.
#ifndef EXTRUN_TOOL_CAPTURE_STATS_H_
#define EXTRUN_TOOL_CAPTURE_STATS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "capture/capture_reader.h"
#include "tool/capture_words.h"
#include "tool/chunk_joiner.h"

namespace tool {

// Microseconds from a request's record to its reply's, of the answered calls of one member.
// The median and the 99th percentile are by nearest rank: the sample at rank ceil(p% of n) of
// the sorted samples.
struct LatencySummary {
  std::uint32_t min = 0;
  std::uint32_t median = 0;
  std::uint32_t p99 = 0;
  std::uint32_t max = 0;
};

// The summary of `samples`, which it sorts; nullopt for none.
std::optional<LatencySummary> SummarizeLatencies(std::vector<std::uint32_t>& samples);

struct MemberStats {
  // Requests of the control channel rather than of objects.
  bool control = false;
  // The class of the objects the requests went to; empty for the control channel.
  std::string className;
  // The request's type: 2 (call), 8 (get), 6 (set), 4 (describe), ... or a control message.
  std::int64_t requestType = 0;
  // The "metNumber" or "propNumber" of calls, gets and sets; nullopt for other requests and for
  // those without a number.
  std::optional<std::int32_t> number;
  // The member's name from its object's description ("Echo", "method 7" when it lists none);
  // empty for requests that name no member.
  std::string name;
  // The request in words: "call", "get", "set", "describe", "init", "request 99", ...
  std::string request;

  std::uint64_t calls = 0;
  // Replies that are the error message (11) or carry "result": false.
  std::uint64_t errors = 0;
  // The component's call-backs made while the requests were served.
  std::uint64_t callbacks = 0;
  // Body bytes of the frames from the platform (requests, chunk frames, answers to call-backs)
  // and from the host (replies, call-backs).
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  // Requests with no reply: the object or the host ended first, or the capture did.
  std::uint64_t unanswered = 0;
  std::optional<LatencySummary> latency;
};

struct ObjectStats {
  std::uint64_t id = 0;
  std::string className;
  std::string channel;
  // Nanoseconds since the capture's first record: its attach record, and the record that ended
  // it (its object end, the crash, the end of the control loop).
  std::uint64_t created = 0;
  std::optional<std::uint64_t> ended;
  // The object end's reason ("end of channel"), the attach failure, the host record that ended
  // the host, or why the capture says nothing of its end.
  std::string why;
};

struct CaptureStats {
  std::size_t records = 0;
  // Nanoseconds from the first record to the last.
  std::uint64_t duration = 0;
  // The control channel's first, then by class: methods by number, properties by number (get
  // before set), then the other requests.
  std::vector<MemberStats> members;
  // By object id.
  std::vector<ObjectStats> objects;
};

// Takes a capture's records in file order, one at a time; its memory grows with the number of
// objects and members (and one latency sample of 4 bytes per answered call), never with the
// frames themselves.
//
// On an object channel each frame from the platform that is not the answer to a call-back is a
// request (chunk frames count once joined, at the last piece); the host's next frame that is
// not a call-back (60 to 77) is its reply, and the call-backs before it, with their answers,
// belong to that request. On the control channel init, set library path, count objects and
// list classes are requests, answered by the host's next frame there.
class CaptureStatsCollector {
 public:
  void Note(const capture::Record& record);
  // The figures; `unfinished`: the capture ends in room its host never used (it was killed or
  // still runs), which the objects without an end then say.
  CaptureStats Finish(bool unfinished);

 private:
  // Of an object channel (the control channel's come first), class, request type, number.
  using MemberKey = std::tuple<bool, std::string, std::int64_t, std::optional<std::int32_t>>;

  struct Pending {
    MemberKey key;
    std::uint64_t time = 0;
  };

  // What a channel's frames so far leave open.
  struct ChannelState {
    bool control = false;
    std::optional<std::uint64_t> objectId;
    std::string className;
    std::optional<Pending> pending;
    // A call-back that takes an answer was sent: the platform's next message answers it.
    bool awaitingAnswer = false;
    // Pieces of a chunked message, and their bytes so far.
    ChunkJoiner chunks;
    std::uint64_t chunkBytes = 0;
  };

  MemberStats& Member(const MemberKey& key);
  void NoteAttach(const capture::Record& record);
  void NoteEnd(const capture::Record& record);
  void EndRemaining(const capture::Record& record);
  void NoteFrameRead(ChannelState& channel, const capture::Record& record);
  void NoteFrameWritten(ChannelState& channel, const capture::Record& record);
  void NoteRequest(ChannelState& channel, const values::Message& request, std::uint64_t time);
  // The message a frame from the platform completes: itself, or a chunk sequence joined at its
  // last piece; nullopt for a piece before the last and for what is no message.
  std::optional<values::Message> Complete(ChannelState& channel, const capture::Record& record);
  // Counts the channel's request in hand, if any, as never answered.
  void Abandon(ChannelState& channel);
  std::uint64_t Since(const capture::Record& record) const;

  std::optional<std::uint64_t> start_;
  std::uint64_t last_ = 0;
  std::size_t records_ = 0;
  CapturedObjects descriptions_;
  std::map<std::string, ChannelState> channels_;
  std::map<std::uint64_t, ObjectStats> objects_;
  std::map<MemberKey, MemberStats> members_;
  std::map<MemberKey, std::vector<std::uint32_t>> latencies_;
};

// Reads `reader` from its first record to its last.
CaptureStats ComputeCaptureStats(capture::CaptureReader& reader);

}  // namespace tool

#endif  // EXTRUN_TOOL_CAPTURE_STATS_H_
