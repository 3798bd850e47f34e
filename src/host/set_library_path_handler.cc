/*
 * Answers a request for a new library path, which is taken only while no object lives.
 */
#include <atomic>

#include "host/control_handlers.h"
#include "host/control_types.h"
#include "site/object_counters.h"

namespace host {

ControlStep HandleSetLibraryPath(ControlLoopState& state, const values::Message& message) {
  if (!values::HasMember(message, "path")) {
    state.controlChannel.Write(values::Message{{"type", kPathMissingReplyType}, {"retVal", false}});
    return ControlStep::kContinue;
  }
  const bool pathTaken = site::liveObjectCount.load(std::memory_order_acquire) == 0;
  if (pathTaken) state.componentPath = values::ToText(values::Member(message, "path"));
  // Runs after a refusal too, then with the old componentPath; retVal tells whether the path was
  // taken, not whether the library opened.
  ReopenLibrary(state);
  state.controlChannel.Write(
      values::Message{{"type", kSetLibraryPathReplyType}, {"retVal", pathTaken}});
  return ControlStep::kContinue;
}

}  // namespace host
