// What the control loop keeps from one control message to the next.
#ifndef EXTRUN_HOST_CONTROL_LOOP_STATE_H_
#define EXTRUN_HOST_CONTROL_LOOP_STATE_H_

#include <memory>
#include <string>

#include "host/library_handle.h"
#include "orb/io/descriptor_reserve.h"
#include "site/object_settings.h"
#include "transport/msg_read_writer.h"

namespace host {

// Lives on the main thread for the whole loop; handlers of control messages read and change it.
struct ControlLoopState {
  transport::MsgReadWriter& controlChannel;
  // Empty when tracing is off; hosted objects derive their trace names from it.
  const std::string& controlTraceName;
  // What every object is created with.
  const site::ObjectSettings& objectSettings;
  LibraryHandle& libraryHandle;
  // The component library path (UTF-8) as the platform gave it last. Objects get a copy.
  std::string componentPath;
  // Lets an object whose channel found no descriptor say so on that channel. Shared with the
  // object threads, which refill it as they end and may outlive the loop.
  std::shared_ptr<orb::DescriptorReserve> descriptorReserve =
      std::make_shared<orb::DescriptorReserve>();
};

// Opens the library at componentPath (also when it is empty) and only then closes the one held
// before, so that a library named again stays loaded throughout. A failed open keeps a null
// handle and is not reported.
void ReopenLibrary(ControlLoopState& state);

}  // namespace host

#endif  // EXTRUN_HOST_CONTROL_LOOP_STATE_H_
