#include "site/object_thread.h"

#include <exception>

#include "site/object_message_types.h"
#include "transport/process_values.h"

namespace site {
namespace {

// Application types whose platform has no callback channel.
bool HasCallbackChannel(std::int32_t appType) { return appType != 3 && appType != 6; }

// The platform waits for the description after attachment: tell it why none comes.
void ReportUnsentDescription(AddInSite& site, const char* reason) noexcept {
  try {
    site.SendError(static_cast<std::int32_t>(site.Id()), reason);
  } catch (...) {
  }
}

}  // namespace

void RunObjectThread(ObjectThreadState state) noexcept {
  AddInSite& site = *state.site;
  bool attached = false;
  try {
    attached = site.AttachComponent(state.className, state.addinType, state.libraryPath);
  } catch (...) {
    attached = false;
  }
  if (!attached) {
    try {
      site.SendOnObjectChannel(values::Message{{"type", kDescribeReplyType}, {"retVal", false}});
    } catch (...) {
    }
    return;
  }

  try {
    values::Message describe{{"type", kDescribeType}};
    site.HandleRequest(describe);
  } catch (const std::exception& error) {
    ReportUnsentDescription(site, error.what());
  } catch (...) {
    ReportUnsentDescription(site, "Unknown exception");
  }
  try {
    // A copy: a later init message may replace the values meanwhile.
    if (HasCallbackChannel(transport::CurrentPlatformValues().appType)) {
      site.ConnectCallbackChannel(state.callbackChannelName);
    }
  } catch (...) {
  }
  try {
    site.ServeRequests();
  } catch (...) {
  }
}

}  // namespace site
