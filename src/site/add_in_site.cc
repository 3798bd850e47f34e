#include "site/add_in_site.h"

#include "site/event_frame.h"
#include "site/object_counters.h"
#include "transport/message_types.h"

namespace site {

AddInSite::AddInSite(const ObjectSettings& settings)
    : ScriptableClassBase(settings.spin), settings(settings) {
  liveObjectCount.fetch_add(1);
}

AddInSite::~AddInSite() {
  // As for the finish request: event writes blocked for good do not hold the component's end.
  EndWatchingCallbackChannel([this] { adapter.reset(); });
  liveObjectCount.fetch_sub(1);
}

values::Message AddInSite::Describe() { return DescriptionToMessage(description, describedDepth); }

std::uint32_t AddInSite::SendCallbackMessage(const values::Message& params, int type) {
  if (type != transport::kEventType) return 0;
  const auto message = [this, &params] { return EventMessage(Id(), params); };
  values::Bytes frame;
  try {
    // Encoded by the posting thread before it takes the channel's lock.
    frame = EventFrame(Id(), params);
  } catch (const values::SerializationError&) {
    // The channel's own encoding fails the same way and traces why.
    return SendOnCallbackChannel(message());
  }
  return SendEncodedOnCallbackChannel(frame, message);
}

}  // namespace site
