#include <string>
#include <utility>

#include "host/control_handlers.h"
#include "transport/message_types.h"
#include "transport/process_values.h"

namespace host {

ControlStep HandleInit(ControlLoopState& state, const values::Message& message) {
  // Every member is converted before anything changes, so a bad one leaves all as it was.
  transport::PlatformValues platform = transport::CurrentPlatformValues();
  std::string componentPath = state.componentPath;
  if (values::HasMember(message, "version")) {
    platform.version = values::ToText(values::Member(message, "version"));
  }
  if (values::HasMember(message, "AppInfo")) {
    const values::Message& appInfo = values::Member(message, "AppInfo");
    if (values::HasMember(appInfo, "AppType")) {
      platform.appType = values::ToInt32(values::Member(appInfo, "AppType"));
    }
    if (values::HasMember(appInfo, "path")) {
      componentPath = values::ToText(values::Member(appInfo, "path"));
    }
  }
  // A top-level "path" only fills a path that nothing has given yet.
  if (componentPath.empty() && values::HasMember(message, "path")) {
    componentPath = values::ToText(values::Member(message, "path"));
  }

  transport::SetPlatformValues(std::move(platform));
  state.componentPath = std::move(componentPath);
  ReopenLibrary(state);
  // The answer does not depend on whether the library opened.
  state.controlChannel.Write(
      values::Message{{"type", transport::kInitReplyType}, {"result", true}});
  return ControlStep::kContinue;
}

}  // namespace host
