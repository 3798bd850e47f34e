// ServeRequests: the object thread's loop over the requests of the object channel.
#include <cstdint>
#include <exception>
#include <optional>

#include "site/add_in_site.h"
#include "transport/capture.h"
#include "transport/message_types.h"

namespace site {
namespace {

// Whether a message that Read refused is a chunk frame: those are never answered.
bool IsChunkFrame(const values::Message& message) {
  return transport::NumericMessageType(message) == transport::kChunkType;
}

// The request type and member number of a request, for a crash record; -1 where it has none.
std::int64_t ServedType(const values::Message& request) {
  return transport::NumericMessageType(request).value_or(-1);
}

std::int64_t ServedMember(const values::Message& request) {
  for (const char* key : {"metNumber", "propNumber"}) {
    if (!values::HasMember(request, key)) continue;
    const values::Message& member = values::Member(request, key);
    if (member.is_number_integer()) return member.get<std::int64_t>();
  }
  return -1;
}

}  // namespace

void AddInSite::SendRequestError(const std::string& description) {
  SendError(static_cast<std::int32_t>(Id()), description);
}

void AddInSite::ServeRequest(values::Message& request) {
  // Looked up once: the watch marks every request, the capture records it too when on.
  const std::int64_t type = ServedType(request);
  const std::int64_t member = ServedMember(request);
  std::optional<transport::capture::ServingRequest> serving;
  if (transport::capture::Enabled()) serving.emplace(type, member);
  const MarkedCall marked(calls, type, member);
  try {
    HandleRequest(request);
  } catch (const adapter::ComponentException& escaped) {
    // The platform gets the reply any failed request gets; the trace and capture say more.
    ReportEscaped(type, member, escaped);
    SendRequestError(escaped.what());
  } catch (const std::exception& error) {
    SendRequestError(error.what());
  } catch (...) {
    SendRequestError("Unknown exception");
  }
}

int AddInSite::ServeRequests() {
  if (ObjectChannel() == nullptr) return 0;
  transport::MsgReadWriter& channel = *ObjectChannel();
  // The route of every request is chosen here, and only here: a traced host takes the same
  // route as any other, its trace written by the route it took.
  const bool plainRoute = settings.routes == CallRoutes::kPlainWhenPossible;
  values::Message request = values::Message::object();
  for (;;) {
    // Held while its request is served, so that a plain call reads its bytes in place.
    transport::MsgReadWriter::PinnedFrame frame;
    std::uint32_t length = 0;
    try {
      length = channel.ReadPinned(frame, plainRoute);
      if (length != 0 && plainRoute && ServePlainCall(frame.Data(), frame.Size(), &frame)) {
        continue;
      }
      if (length != 0) length = channel.Read(frame, request);
    } catch (const values::conversion_error& error) {
      // The frame was read whole, so the stream is still in step: the platform hears why its
      // message was refused (a missing or non-integer "type", say) and the object serves on.
      // Read leaves the refused frame in `request`.
      if (!IsChunkFrame(request)) SendRequestError(error.what());
      request = values::Message::object();
      continue;
    } catch (const std::exception& error) {
      servingEnd = error.what();
      break;
    } catch (...) {
      servingEnd = "Unknown exception";
      break;
    }
    if (length == 0) {
      servingEnd = channel.ReadFailure();
      channel.Close();
      break;
    }
    ServeRequest(request);
    request = values::Message::object();
  }
  return 0;
}

}  // namespace site
