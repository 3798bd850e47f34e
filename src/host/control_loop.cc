#include "host/control_loop.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "host/control_handlers.h"
#include "host/control_loop_state.h"
#include "host/session_capture.h"
#include "transport/capture.h"
#include "transport/message_types.h"
#include "values/message.h"

namespace host {
namespace {

// `endReason` says why when the loop is to end.
ControlStep ServeNextMessage(ControlLoopState& state, std::string& endReason) {
  values::Message message = values::Message::object();
  if (state.controlChannel.Read(message) == 0) {
    endReason = state.controlChannel.ReadFailure();
    return ControlStep::kEnd;
  }
  // A text "type" ends the loop too, although Read takes it as an integer.
  const std::optional<std::int32_t> type = transport::NumericMessageType(message);
  if (!type) {
    endReason = "a message without a numeric \"type\"";
    return ControlStep::kEnd;
  }
  const ControlHandler handler = FindControlHandler(*type);
  if (handler == nullptr) {
    endReason = "undefined type " + std::to_string(*type);
    return ControlStep::kEnd;
  }
  const transport::capture::ServingRequest serving(*type, -1);
  const ControlStep step = handler(state, message);
  if (step == ControlStep::kEnd) endReason = "quit";
  return step;
}

}  // namespace

void RunControlLoop(transport::MsgReadWriter& controlChannel, const std::string& controlTraceName,
                    const site::ObjectSettings& objectSettings, LibraryHandle& libraryHandle) {
  ControlLoopState state{controlChannel, controlTraceName, objectSettings, libraryHandle, {}};
  std::string endReason;
  for (;;) {
    try {
      if (ServeNextMessage(state, endReason) == ControlStep::kEnd) break;
    } catch (const std::exception& error) {
      // Malformed messages out of Read and conversions in the handlers (values::conversion_error),
      // texts that are not valid UTF-8 (values::lib_exception), allocation failures.
      controlChannel.TraceLine(error.what());
      endReason = error.what();
      break;
    } catch (...) {
      controlChannel.TraceLine("Unknown exception");
      endReason = "Unknown exception";
      break;
    }
  }
  RecordControlLoopEnd(endReason);
}

}  // namespace host
