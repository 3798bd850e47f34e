// ServeRequests: the object thread's loop over the requests of the object channel.
#include <cstdint>
#include <exception>

#include "site/add_in_site.h"
#include "transport/message_types.h"

namespace site {
namespace {

// Whether a message that Read refused is a chunk frame: those are never answered.
bool IsChunkFrame(const values::Message& message) {
  return transport::NumericMessageType(message) == transport::kChunkType;
}

}  // namespace

void AddInSite::SendRequestError(const std::string& description) {
  SendError(static_cast<std::int32_t>(Id()), description);
}

void AddInSite::ServeRequest(values::Message& request) {
  try {
    HandleRequest(request);
  } catch (const std::exception& error) {
    SendRequestError(error.what());
  } catch (...) {
    SendRequestError("Unknown exception");
  }
}

int AddInSite::ServeRequests() {
  if (ObjectChannel() == nullptr) return 0;
  transport::MsgReadWriter& channel = *ObjectChannel();
  values::Message request = values::Message::object();
  for (;;) {
    std::uint32_t length = 0;
    bool served = false;
    try {
      length = channel.Read(request, *this, served);
    } catch (const values::conversion_error& error) {
      // The frame was read whole, so the stream is still in step: the platform hears why its
      // message was refused (a missing or non-integer "type", say) and the object serves on.
      // Read leaves the refused frame in `request`.
      if (!IsChunkFrame(request)) SendRequestError(error.what());
      request = values::Message::object();
      continue;
    } catch (...) {
      break;
    }
    if (length == 0) {
      channel.Close();
      break;
    }
    if (served) continue;
    ServeRequest(request);
    request = values::Message::object();
  }
  return 0;
}

}  // namespace site
