#include "host/control_loop.h"

#include <cstdint>
#include <exception>
#include <optional>

#include "host/control_handlers.h"
#include "host/control_loop_state.h"
#include "transport/message_types.h"
#include "values/message.h"

namespace host {
namespace {

ControlStep ServeNextMessage(ControlLoopState& state) {
  values::Message message = values::Message::object();
  if (state.controlChannel.Read(message) == 0) return ControlStep::kEnd;
  // A text "type" ends the loop too, although Read takes it as an integer.
  const std::optional<std::int32_t> type = transport::NumericMessageType(message);
  if (!type) return ControlStep::kEnd;
  const ControlHandler handler = FindControlHandler(*type);
  if (handler == nullptr) return ControlStep::kEnd;
  return handler(state, message);
}

}  // namespace

void RunControlLoop(transport::MsgReadWriter& controlChannel, const std::string& controlTraceName,
                    LibraryHandle& libraryHandle) {
  ControlLoopState state{controlChannel, controlTraceName, libraryHandle, {}};
  for (;;) {
    try {
      if (ServeNextMessage(state) == ControlStep::kEnd) return;
    } catch (const std::exception& error) {
      // Malformed messages out of Read and conversions in the handlers (values::conversion_error),
      // texts that are not valid UTF-8 (values::lib_exception), allocation failures.
      controlChannel.TraceLine(error.what());
      return;
    } catch (...) {
      controlChannel.TraceLine("Unknown exception");
      return;
    }
  }
}

}  // namespace host
