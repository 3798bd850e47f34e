// What the round-trip parts share: a checked call, the host's and the floor's timed tasks, and
// the meter of both far ends' CPU time.
#ifndef EXTRUN_BENCH_ROUND_TRIP_H_
#define EXTRUN_BENCH_ROUND_TRIP_H_

#include <cstddef>
#include <string>

#include "bench/floor_peer.h"
#include "bench/host_session.h"
#include "bench/sampling.h"
#include "values/message.h"

namespace bench {

// The call's reply, checked: type 3, "result" true, and the parameters back as they went.
// Throws BenchError otherwise.
values::Bytes CheckedReply(BenchObject& object, const values::Bytes& request,
                           const values::Message& params);

// One round trip of `request` on the object channel.
Task HostTask(BenchObject& object, const values::Bytes& request);
// One command of the floor peer (see FloorPeer::EchoCommand).
Task FloorTask(FloorPeer& floor, values::Bytes request);

// The CPU time of both far ends: while a host task runs, the floor peer idles, and the other
// way round, so each task's blocks see the CPU time of its own far end.
Meter FarEndsCpu(HostSession& session, FloorPeer& floor);

// `size` bytes of a pattern that is not all zeros.
values::Bytes PatternBytes(std::size_t size);

// [{"binary": PatternBytes(size)}]: the platform's form of a binary value, which the host hands
// back in the same form.
values::Message BinaryParams(std::size_t size);

// "64 KiB", "16 MiB", "12 B".
std::string SizeText(std::size_t bytes);

// "35 B out, 70 B back" for a request frame and a reply body.
std::string Sizes(std::size_t requestFrame, std::size_t replyBody);

}  // namespace bench

#endif  // EXTRUN_BENCH_ROUND_TRIP_H_
