/*
 * Builds the pieces a round-trip measurement is put together from: a verified call, timed tasks
 * for host and floor, a CPU meter, payloads and size labels. CheckedReply proves once that the
 * echo is right; the timed tasks skip that comparison, so decoding does not count towards the
 * samples. Tasks and meter keep references to the objects they use, which must outlive them.
 */
#include "bench/round_trip.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "peer/protocol.h"
#include "values/cbor_codec.h"

namespace bench {

values::Bytes CheckedReply(BenchObject& object, const values::Bytes& request,
                           const values::Message& params) {
  values::Bytes reply;
  object.RoundTrip(request, reply);
  const values::Message message = values::DecodeCbor(reply.data(), reply.size());
  if (values::ToInt32(values::Member(message, "type")) != peer::kCallMethodReplyType ||
      !values::ToBool(values::Member(message, "result")) ||
      values::Member(message, "params") != params) {
    // Cuts the dump to 200 characters so that a large payload does not flood the error.
    throw BenchError("the call was not echoed: " + values::DumpCompact(message).substr(0, 200));
  }
  return reply;
}

Task HostTask(BenchObject& object, const values::Bytes& request) {
  // Copies of the task share this one buffer, which is passed to every call again. `request` is
  // held by reference, so the caller's bytes must stay in place as long as the task.
  auto reply = std::make_shared<values::Bytes>();
  return [&object, &request, reply] {
    const Clock::time_point start = Clock::now();
    object.RoundTrip(request, *reply);
    return NanosSince(start);
  };
}

Task FloorTask(FloorPeer& floor, values::Bytes request) {
  auto reply = std::make_shared<values::Bytes>();
  // Unlike in HostTask, the request is moved into the task, so a temporary may be passed.
  return [&floor, request = std::move(request), reply] {
    const Clock::time_point start = Clock::now();
    if (!floor.Commands().Send(request) || !floor.Commands().Receive(*reply)) {
      throw BenchError("the floor peer did not answer");
    }
    return NanosSince(start);
  };
}

Meter FarEndsCpu(HostSession& session, FloorPeer& floor) {
  return [&session, &floor] { return CpuNanos(session.Pid()) + CpuNanos(floor.Pid()); };
}

values::Bytes PatternBytes(std::size_t size) {
  values::Bytes bytes(size);
  // The cast keeps the low 8 bits: index 36 gives 252, index 37 gives 259 - 256 = 3.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

values::Message BinaryParams(std::size_t size) {
  return values::Message::array(
      {values::Message{{"binary", values::ByteString(PatternBytes(size))}}});
}

std::string SizeText(std::size_t bytes) {
  // Integer division rounds down, so 1536 bytes read "1 KiB".
  if (bytes >= 1024 * 1024) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes >= 1024) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " B";
}

std::string Sizes(std::size_t requestFrame, std::size_t replyBody) {
  // Only the reply gets 4 added, as the request is already a whole frame: 35 and 66 give "35 B
  // out, 70 B back".
  return std::to_string(requestFrame) + " B out, " + std::to_string(replyBody + 4) + " B back";
}

}  // namespace bench
