// ServeRequests: the object thread's loop over the requests of the object channel.
#include <cstdint>
#include <exception>

#include "site/add_in_site.h"

namespace site {

int AddInSite::ServeRequests() {
  transport::MsgReadWriter& channel = *ObjectChannel();
  values::Message request = values::Message::object();
  for (;;) {
    std::uint32_t length = 0;
    try {
      length = channel.Read(request);
    } catch (const values::MessageError& error) {
      // A frame that decoded but is no request (no integer "type", say) was read whole: the
      // stream is still in step, so the platform hears why and the object serves on.
      SendError(static_cast<std::int32_t>(Id()), error.what());
      continue;
    } catch (...) {
      break;
    }
    if (length == 0) {
      channel.Close();
      break;
    }
    // Whatever a request throws, the platform waiting for its reply gets the error message
    // instead, and the next request is served as usual.
    try {
      HandleRequest(request);
    } catch (const std::exception& error) {
      SendError(static_cast<std::int32_t>(Id()), error.what());
    } catch (...) {
      SendError(static_cast<std::int32_t>(Id()), "Unknown exception");
    }
  }
  return 0;
}

}  // namespace site
