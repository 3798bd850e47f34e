// The conversation with the platform on the control channel.
#ifndef EXTRUN_HOST_CONTROL_LOOP_H_
#define EXTRUN_HOST_CONTROL_LOOP_H_

#include <string>

#include "host/library_handle.h"
#include "site/object_settings.h"
#include "transport/msg_read_writer.h"

namespace host {

// Serves one control message at a time until quit, a type the loop does not know, a message
// without a numeric "type", the end of the channel, or a message that makes its handler throw
// (the error text goes to the trace). Never throws; sends nothing when it ends.
// `libraryHandle` holds the library loaded last when it returns. Every object created gets
// `objectSettings`.
void RunControlLoop(transport::MsgReadWriter& controlChannel, const std::string& controlTraceName,
                    const site::ObjectSettings& objectSettings, LibraryHandle& libraryHandle);

}  // namespace host

#endif  // EXTRUN_HOST_CONTROL_LOOP_H_
