#include "site/add_in_site.h"

#include "site/object_counters.h"
#include "site/object_message_types.h"

namespace site {

AddInSite::AddInSite() { liveObjectCount.fetch_add(1); }

AddInSite::~AddInSite() {
  adapter.reset();
  liveObjectCount.fetch_sub(1);
}

values::Message AddInSite::Describe() { return DescriptionToMessage(description, describedDepth); }

std::uint32_t AddInSite::ReadObjectChannel(values::Message& message) {
  transport::MsgReadWriter* channel = ObjectChannel();
  if (channel == nullptr) return 0;
  return channel->Read(message);
}

std::uint32_t AddInSite::SendCallbackMessage(const values::Message& params, int type) {
  if (type != kEventType) return 0;
  return SendOnCallbackChannel(
      values::Message{{"params", params}, {"type", kEventType}, {"cls_id", Id()}});
}

}  // namespace site
