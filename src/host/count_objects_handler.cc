/*
 * Answers a count request with the number of hosted objects alive at that moment, taken from the
 * shared counter, and keeps the loop running.
 */
#include <atomic>

#include "host/control_handlers.h"
#include "host/control_types.h"
#include "site/object_counters.h"

namespace host {

ControlStep HandleCountObjects(ControlLoopState& state, const values::Message&) {
  const std::int32_t count = site::liveObjectCount.load(std::memory_order_acquire);
  state.controlChannel.Write(
      values::Message{{"type", kCountObjectsReplyType}, {"result", true}, {"count", count}});
  return ControlStep::kContinue;
}

}  // namespace host
