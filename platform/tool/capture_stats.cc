/*
 * Turns a stream of capture records into figures per member and per object in one pass. Note opens
 * channels at host start and attach records and routes frames by channel name. A request from the
 * platform becomes its channel's pending request; frames the host writes are charged to it, and
 * the first that is not a call-back closes it with a latency sample. Member is the shared way to
 * the counters. Finish has to come last: it closes what is still open, names the members from the
 * descriptions and moves the results out.
 */
#include "tool/capture_stats.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "peer/protocol.h"
#include "peer/session.h"
#include "tool/channel.h"

namespace tool {
namespace {

using capture::FieldKey;
using capture::Record;
using capture::RecordKind;

// The bytes a frame carried: its announced body, or what arrived of a frame cut short.
std::uint64_t FrameBytes(const Record& frame) {
  return frame.Incomplete() ? frame.body.size() : frame.announced;
}

// The integer of `key` as the host reads a member number; nullopt when it has none.
std::optional<std::int32_t> MemberNumber(const values::Message& request, const char* key) {
  // An absent number and one that ToInt32 refuses both give nullopt, so an odd request is still
  // counted, under a key without a number, instead of ending the pass.
  if (!values::HasMember(request, key)) return std::nullopt;
  try {
    return values::ToInt32(values::Member(request, key));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A type without words of its own keeps its number, so type 99 becomes "request 99" and stays
// apart from other such types in the table.
std::string ObjectRequestWords(std::int64_t type) {
  switch (type) {
    case peer::kCallMethodType:
      return "call";
    case peer::kGetPropertyType:
      return "get";
    case peer::kSetPropertyType:
      return "set";
    case peer::kDescribeType:
      return "describe";
    case peer::kFinishType:
      return "finish";
    case peer::kReturnsValueType:
      return "returns value";
    case peer::kPropertyNameType:
      return "property name";
    case peer::kMethodNameType:
      return "method name";
    case peer::kFindPropertyType:
      return "find property";
    case peer::kFindMethodType:
      return "find method";
    case peer::kParamDefaultType:
      return "default value";
    default:
      return "request " + std::to_string(type);
  }
}

// Only a boolean false marks a failed reply; a result of 0, null or the text "false" is an
// ordinary value.
bool IsError(const values::Message& reply) {
  if (MessageType(reply) == peer::kErrorType) return true;
  if (!reply.is_object()) return false;
  const auto result = reply.find("result");
  return result != reply.end() && result->is_boolean() && !result->get<bool>();
}

// Whole microseconds, rounded down: 1999 ns gives 1. A reply stamped before its request gives 0
// instead of wrapping around, and a wait beyond 32 bits (about 71 minutes) stays at the maximum,
// so a sample fits in 4 bytes.
std::uint32_t Microseconds(std::uint64_t from, std::uint64_t to) {
  const std::uint64_t micros = to > from ? (to - from) / 1000 : 0;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(micros, std::numeric_limits<std::uint32_t>::max()));
}

// The sample at nearest rank `percent` of sorted `samples`.
std::uint32_t Rank(const std::vector<std::uint32_t>& samples, std::size_t percent) {
  // Adding 99 before the division rounds the rank up: for 4 samples the median has rank (200 + 99)
  // / 100 = 2, which is samples[1]; for 200 samples the 99th percentile has rank 198. The samples
  // must not be empty, since the lowest rank used is 1.
  const std::size_t rank = (percent * samples.size() + 99) / 100;
  return samples[std::max<std::size_t>(rank, 1) - 1];
}

}  // namespace

std::optional<LatencySummary> SummarizeLatencies(std::vector<std::uint32_t>& samples) {
  // Rank and front need at least one sample, so no samples means no summary rather than a row of
  // zeros.
  if (samples.empty()) return std::nullopt;
  std::sort(samples.begin(), samples.end());
  return LatencySummary{.min = samples.front(),
                        .median = Rank(samples, 50),
                        .p99 = Rank(samples, 99),
                        .max = samples.back()};
}

// Clocks may step back between records, so an earlier time counts as 0 instead of wrapping to a
// huge unsigned value.
std::uint64_t CaptureStatsCollector::Since(const Record& record) const {
  return record.time >= start_.value_or(0) ? record.time - start_.value_or(0) : 0;
}

// Finds or creates the counters of `key` in one lookup. A new entry copies the parts of the key
// into its fields, because Finish hands out the entries without their keys. The reference stays
// valid while other members are added, as a map does not move its nodes.
MemberStats& CaptureStatsCollector::Member(const MemberKey& key) {
  const auto [found, added] = members_.try_emplace(key);
  MemberStats& member = found->second;
  if (added) {
    member.control = !std::get<0>(key);
    member.className = std::get<1>(key);
    member.requestType = std::get<2>(key);
    member.number = std::get<3>(key);
  }
  return member;
}

// Resetting the request makes a second call harmless: each request is counted as unanswered at
// most once. Chunk pieces already gathered are left alone.
void CaptureStatsCollector::Abandon(ChannelState& channel) {
  if (channel.pending) ++Member(channel.pending->key).unanswered;
  channel.pending.reset();
  channel.awaitingAnswer = false;
}

void CaptureStatsCollector::Note(const Record& record) {
  // The start has to be set before the switch, because the handlers measure their times from it.
  // The last time is a maximum, since a record may carry an earlier time than the one before.
  if (!start_) start_ = record.time;
  last_ = std::max(last_, record.time);
  ++records_;
  descriptions_.Note(record);
  switch (record.kind) {
    case RecordKind::kHostStart: {
      // The program, the control channel's name, the host's id.
      const std::vector<std::string> arguments = record.Texts(FieldKey::kArgument);
      // This creates the control channel's entry; without it the lookup below would drop the
      // channel's frames.
      if (arguments.size() >= 2) channels_[arguments[1]].control = true;
      return;
    }
    case RecordKind::kObjectAttach:
      NoteAttach(record);
      return;
    case RecordKind::kObjectEnd:
      NoteEnd(record);
      return;
    case RecordKind::kCrash:
    case RecordKind::kControlEnd:
      EndRemaining(record);
      return;
    case RecordKind::kFrameRead:
    case RecordKind::kFrameWritten: {
      const auto channel = channels_.find(record.channel);
      if (channel == channels_.end()) return;  // A callback channel, or one never attached.
      if (record.Written()) {
        NoteFrameWritten(channel->second, record);
      } else {
        NoteFrameRead(channel->second, record);
      }
      return;
    }
    default:
      return;
  }
}

// A failed attachment is listed with its reason but opens no channel state. A record without an
// object id is passed over.
void CaptureStatsCollector::NoteAttach(const Record& record) {
  const std::optional<std::uint64_t> id = record.Number(FieldKey::kObjectId);
  if (!id) return;
  ObjectStats& object = objects_[*id];
  object.id = *id;
  object.className = record.Text(FieldKey::kClassName).value_or("");
  object.channel = record.Text(FieldKey::kChannel).value_or("");
  object.created = Since(record);
  if (record.Number(FieldKey::kSucceeded) != 1u) {
    object.why = "attachment failed: " + record.Text(FieldKey::kReason).value_or("?");
    return;
  }
  // A channel name used again belongs to the new object from now on.
  ChannelState& channel = channels_[object.channel];
  // The old holder's open request must be counted before the state is replaced, or it would vanish
  // from the figures. The new state also clears half-joined chunks and their bytes.
  Abandon(channel);
  channel = ChannelState{.objectId = *id, .className = object.className};
}

void CaptureStatsCollector::NoteEnd(const Record& record) {
  const std::optional<std::uint64_t> id = record.Number(FieldKey::kObjectId);
  if (!id) return;
  const auto object = objects_.find(*id);
  if (object == objects_.end()) return;
  object->second.ended = Since(record);
  const std::string reason = record.Text(FieldKey::kReason).value_or("?");
  // An attachment that failed keeps its reason.
  if (object->second.why.empty()) object->second.why = reason;
  const auto channel = channels_.find(object->second.channel);
  // The id check matters when a name was reused: if object 2 has taken the channel of object 1, a
  // late end of object 1 must not abandon the request of object 2.
  if (channel != channels_.end() && channel->second.objectId == *id) Abandon(channel->second);
}

// A crash or the end of the control loop ends the host and every object still there.
void CaptureStatsCollector::EndRemaining(const Record& record) {
  // Objects that ended earlier keep their time and reason. Requests still open are not touched
  // here; Finish abandons them.
  for (auto& [id, object] : objects_) {
    if (object.ended) continue;
    object.ended = Since(record);
    object.why = HostRecordText(record, descriptions_);
  }
}

// Runs for every frame from the platform on a known channel, answers to call-backs included, so
// the joiner sees each piece in order. A sequence that cannot be joined, or whose joined text is
// not JSON, gives nullopt rather than an exception.
std::optional<values::Message> CaptureStatsCollector::Complete(ChannelState& channel,
                                                               const Record& record) {
  std::optional<values::Message> message = FrameMessage(record);
  const bool piece = message && MessageType(*message) == peer::kChunkType;
  if (!piece) {
    // Another frame breaks a chunk sequence off.
    channel.chunks.Drop();
    channel.chunkBytes = 0;
    return message;
  }
  std::optional<std::string> text;
  try {
    text = channel.chunks.Add(*message);
  } catch (const std::exception&) {
    channel.chunkBytes = 0;
    return std::nullopt;
  }
  // More pieces are to come: the bytes gathered so far stay, for the request they will form.
  if (!text) return std::nullopt;
  try {
    return values::ParseJsonText(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void CaptureStatsCollector::NoteFrameRead(ChannelState& channel, const Record& record) {
  const std::optional<values::Message> message = Complete(channel, record);
  if (channel.awaitingAnswer && channel.pending) {
    // Bytes of an answer go straight to the member whose request is being served, not into
    // chunkBytes, so they are not charged again to the next request.
    Member(channel.pending->key).bytesIn += FrameBytes(record);
    // What is no message answers the call-back too (the host refuses it); a piece does not.
    if (message || !channel.chunks.Open()) channel.awaitingAnswer = false;
    return;
  }
  // A request's pieces count with it once joined.
  channel.chunkBytes += FrameBytes(record);
  // Three pieces of 100, 100 and 40 bytes thus make one call with 240 bytes in, counted at the
  // third. If nothing is left open and no message came out, the bytes are dropped so that they do
  // not swell the next request.
  if (message) {
    NoteRequest(channel, *message, record.time);
  } else if (!channel.chunks.Open()) {
    channel.chunkBytes = 0;
  }
}

void CaptureStatsCollector::NoteRequest(ChannelState& channel, const values::Message& request,
                                        std::uint64_t time) {
  // The bytes are taken and cleared before the early return below, so a control message that gets
  // no answer leaves nothing behind for the next request. Such a message is not counted and leaves
  // the pending request as it is.
  const std::uint64_t bytes = channel.chunkBytes;
  channel.chunkBytes = 0;
  const std::int64_t type = MessageType(request);
  if (channel.control && !peer::IsAnsweredControlRequest(type)) return;
  std::optional<std::int32_t> number;
  if (!channel.control) {
    if (type == peer::kCallMethodType) number = MemberNumber(request, "metNumber");
    if (type == peer::kGetPropertyType || type == peer::kSetPropertyType) {
      number = MemberNumber(request, "propNumber");
    }
  }
  // A new request while one is pending means that the earlier one got no reply, so it is counted
  // before it is overwritten.
  Abandon(channel);
  const MemberKey key{!channel.control, channel.className, type, number};
  MemberStats& member = Member(key);
  ++member.calls;
  member.bytesIn += bytes;
  channel.pending = Pending{.key = key, .time = time};
}

void CaptureStatsCollector::NoteFrameWritten(ChannelState& channel, const Record& record) {
  if (!channel.pending) return;  // Call-backs while binding, the description sent unasked.
  MemberStats& member = Member(channel.pending->key);
  member.bytesOut += FrameBytes(record);
  const std::optional<values::Message> message = BodyMessage(record.body);
  // A frame that holds no message gets type -1, so it passes for the reply: it closes the request
  // and gives a latency sample, but does not count as an error.
  const std::int64_t type = message ? MessageType(*message) : -1;
  if (!channel.control && peer::IsCallbackType(type)) {
    ++member.callbacks;
    channel.awaitingAnswer = peer::CallbackTakesAnswer(type);
    return;
  }
  if (message && IsError(*message)) ++member.errors;
  // The sample needs the pending key and time, so it is stored before the reset.
  latencies_[channel.pending->key].push_back(Microseconds(channel.pending->time, record.time));
  channel.pending.reset();
  channel.awaitingAnswer = false;
}

// Call it once, after the last record: it moves the objects and members out of the collector. Open
// requests are abandoned first, so that the counters are complete before they leave.
CaptureStats CaptureStatsCollector::Finish(bool unfinished) {
  for (auto& [name, channel] : channels_) Abandon(channel);
  CaptureStats stats;
  stats.records = records_;
  stats.duration = start_ ? last_ - *start_ : 0;
  // A class's members are named by the description of its first object that sent one.
  std::map<std::string, const Description*> classDescriptions;
  for (auto& [id, object] : objects_) {
    if (!object.ended && object.why.empty()) {
      object.why =
          unfinished ? "no end captured: the host did not finish the capture" : "no end captured";
    } else if (!object.ended) {
      object.why += "; no end captured";
    }
    const auto description = descriptions_.descriptions.find(id);
    if (description != descriptions_.descriptions.end()) {
      // emplace keeps the first entry of a class, and objects_ runs by id, so the lowest id with a
      // description names the members. The class name has to be read before the object is moved
      // below.
      classDescriptions.emplace(object.className, &description->second);
    }
    stats.objects.push_back(std::move(object));
  }
  // Stands in for a class that never sent a description; its members then get labels made from
  // their numbers, such as "method 7".
  const Description none;
  for (auto& [key, member] : members_) {
    const auto found = classDescriptions.find(member.className);
    const Description& description = found != classDescriptions.end() ? *found->second : none;
    member.request = member.control
                         ? ControlMessageName(member.requestType)
                               .value_or("control message " + std::to_string(member.requestType))
                         : ObjectRequestWords(member.requestType);
    if (member.number && member.requestType == peer::kCallMethodType) {
      member.name = MethodLabel(description, *member.number);
    } else if (member.number) {
      member.name = PropertyLabel(description, *member.number);
    }
    // Requests that never got a reply left no sample, so a member can have calls and still no
    // latency.
    if (const auto samples = latencies_.find(key); samples != latencies_.end()) {
      member.latency = SummarizeLatencies(samples->second);
    }
    stats.members.push_back(std::move(member));
  }
  // Methods, then properties (each one's get before its set), then the other requests.
  const auto order = [](const MemberStats& member) {
    const bool call = member.requestType == peer::kCallMethodType;
    const bool property = member.requestType == peer::kGetPropertyType ||
                          member.requestType == peer::kSetPropertyType;
    // The number comes before the type, which keeps a property's get and set together; negating
    // the type puts get (8, so -8) before set (6, so -6). A missing number sorts before any
    // number.
    return std::make_tuple(!member.control, member.className,
                           call       ? 0
                           : property ? 1
                                      : 2,
                           member.number, property ? -member.requestType : member.requestType);
  };
  std::stable_sort(stats.members.begin(), stats.members.end(),
                   [&](const MemberStats& a, const MemberStats& b) { return order(a) < order(b); });
  return stats;
}

// The reader is not rewound here, so it must stand at its first record. Unfinished is asked only
// after the last record has been read.
CaptureStats ComputeCaptureStats(capture::CaptureReader& reader) {
  CaptureStatsCollector collector;
  capture::Record record;
  while (reader.Next(record)) collector.Note(record);
  return collector.Finish(reader.Unfinished());
}

}  // namespace tool
