// The handlers of control messages, one per type, and the table that routes a type to its
// handler. A new control type is a handler in a file of its own, declared here, plus one row of
// the table in control_dispatch.cc.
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

// Type 4: creates a hosted object with the current library path; nothing is answered here,
// the object answers on its own channel.
ControlStep HandleCreateObject(ControlLoopState& state, const values::Message& message);

// Type 33: takes "path" while no object lives, reopens the library either way and answers
// type 34; without "path" answers type 80 and changes nothing.
ControlStep HandleSetLibraryPath(ControlLoopState& state, const values::Message& message);

// Type 35: answers type 36 with the number of live objects.
ControlStep HandleCountObjects(ControlLoopState& state, const values::Message& message);

// Type 37: answers type 38 with the class list and the attach type of the library.
ControlStep HandleListClasses(ControlLoopState& state, const values::Message& message);

// The handler of `type`; null for a type the loop does not know, which ends the loop.
ControlHandler FindControlHandler(std::int32_t type);

}  // namespace host

#endif  // EXTRUN_HOST_CONTROL_HANDLERS_H_
