/*
 * Builds, recognises and splits the event messages by which the events benchmark counts what
 * arrived. EventMessage is the single definition of an event's form: the floor peer encodes its
 * result, and ParseEvent rebuilds it to check a received body. SplitFrames works one level lower,
 * on a stream of length-prefixed frames, and yields bodies of the kind ParseEvent takes.
 */
#include "bench/event_messages.h"

#include <string>

#include "peer/protocol.h"
#include "values/cbor_codec.h"

namespace bench {

values::Message EventMessage(std::uint64_t clsId, int thread, int index) {
  const std::string threadText = std::to_string(thread);
  const std::string indexText = std::to_string(index);
  return values::Message{
      {"cls_id", clsId},
      {"params", {"Thread" + threadText, "Event" + indexText, threadText + ":" + indexText}},
      {"type", peer::kEventType},
  };
}

std::optional<std::pair<int, int>> ParseEvent(const values::Bytes& body, std::uint64_t clsId) {
  try {
    const values::Message event = values::DecodeCbor(body.data(), body.size());
    if (values::ToInt32(values::Member(event, "type")) != peer::kEventType ||
        values::ToUInt64(values::Member(event, "cls_id")) != clsId) {
      return std::nullopt;
    }
    const std::string data = values::ToText(values::Member(event, "params").at(2));
    const std::size_t colon = data.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const int thread = std::stoi(data.substr(0, colon));
    const int index = std::stoi(data.substr(colon + 1));
    // stoi reads "3:07" as index 7, but the rebuilt text is "3:7", so comparing the whole message
    // rejects bodies that merely parse to the same numbers.
    if (event != EventMessage(clsId, thread, index)) return std::nullopt;
    return std::make_pair(thread, index);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<values::Bytes> SplitFrames(const values::Bytes& stream) {
  std::vector<values::Bytes> bodies;
  std::size_t at = 0;
  while (stream.size() - at >= 4) {
    // The length is little-endian: bytes 5, 1, 0, 0 give 5 + 256 = 261.
    const std::size_t length = static_cast<std::size_t>(stream[at]) |
                               static_cast<std::size_t>(stream[at + 1]) << 8 |
                               static_cast<std::size_t>(stream[at + 2]) << 16 |
                               static_cast<std::size_t>(stream[at + 3]) << 24;
    // Compared by subtraction, since the sum at + 4 + length could wrap where size_t has 32 bits.
    if (stream.size() - at - 4 < length) break;
    bodies.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at + 4),
                        stream.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
    at += 4 + length;
  }
  return bodies;
}

}  // namespace bench
