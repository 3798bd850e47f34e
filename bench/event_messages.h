// The events of the benchmark component's PostEvents method as the platform receives them.
#ifndef EXTRUN_BENCH_EVENT_MESSAGES_H_
#define EXTRUN_BENCH_EVENT_MESSAGES_H_

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "values/message.h"

namespace bench {

// {"cls_id": clsId, "params": ["Thread<thread>", "Event<index>", "<thread>:<index>"],
//  "type": 13}: what the host sends for one event of the component's thread `thread`.
values::Message EventMessage(std::uint64_t clsId, int thread, int index);

// The (thread, index) of an event frame body as EventMessage builds it; nullopt for a body that
// is not such an event of `clsId`.
std::optional<std::pair<int, int>> ParseEvent(const values::Bytes& body, std::uint64_t clsId);

// Splits a stream of frames into their bodies; bytes of a last, incomplete frame are dropped.
std::vector<values::Bytes> SplitFrames(const values::Bytes& stream);

}  // namespace bench

#endif  // EXTRUN_BENCH_EVENT_MESSAGES_H_
