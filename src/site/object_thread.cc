#include "site/object_thread.h"

#include <exception>
#include <string>

#include "site/slow_call_watch.h"
#include "transport/message_types.h"
#include "transport/process_values.h"

namespace site {
namespace {

// Application types whose platform has no callback channel.
bool HasCallbackChannel(std::int32_t appType) { return appType != 3 && appType != 6; }

}  // namespace

void RunObjectThread(ObjectThreadState state) noexcept {
  AddInSite& site = *state.site;
  site.CaptureStart(state.className);
  bool attached = false;
  std::string failure;
  try {
    attached = site.AttachComponent(state.className, state.addinType, state.libraryPath);
    if (!attached) failure = site.AttachFailure();
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "Unknown exception";
  }
  site.CaptureAttach(state.className, attached, failure, state.callbackChannelName);
  if (!attached) {
    try {
      site.SendOnObjectChannel(
          values::Message{{"type", transport::kDescribeReplyType}, {"retVal", false}});
    } catch (...) {
    }
    site.CaptureEnd("attachment failed");
    return;
  }

  const WatchedCalls watched(site);
  try {
    // The platform waits for the description: a describe that fails sends the error message.
    values::Message describe{{"type", transport::kDescribeType}};
    site.ServeRequest(describe);
  } catch (...) {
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
  site.CaptureEnd(site.ServingEnd());
}

}  // namespace site
