/*
 * Passes a create message on with the loop's current library path and trace name.
 */
#include "host/control_handlers.h"
#include "site/create_hosted_object.h"

namespace host {

ControlStep HandleCreateObject(ControlLoopState& state, const values::Message& message) {
  site::CreateHostedObject(message, state.componentPath, state.controlTraceName);
  return ControlStep::kContinue;
}

}  // namespace host
