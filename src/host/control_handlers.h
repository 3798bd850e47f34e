// The handlers of control messages, one per type, and the table that routes a type to its
// handler. A new control type is a handler plus one row of the table in control_dispatch.cc; a
// handler longer than a few lines gets a file of its own and is declared here.
#ifndef EXTRUN_HOST_CONTROL_HANDLERS_H_
#define EXTRUN_HOST_CONTROL_HANDLERS_H_

#include <cstdint>

#include "host/control_loop_state.h"
#include "values/message.h"

namespace host {

enum class ControlStep { kContinue, kEnd };

// Acts on one control message and sends at most one reply on the control channel. May throw
// for a member that is missing or cannot be converted; the loop then ends.
using ControlHandler = ControlStep (*)(ControlLoopState& state, const values::Message& message);

// Type 0: takes the platform's version, application type and library path, reopens the
// library and answers type 1.
ControlStep HandleInit(ControlLoopState& state, const values::Message& message);

// The handler of `type`; null for a type the loop does not know, which ends the loop.
ControlHandler FindControlHandler(std::int32_t type);

}  // namespace host

#endif  // EXTRUN_HOST_CONTROL_HANDLERS_H_
