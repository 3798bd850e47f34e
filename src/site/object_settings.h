// What the host's settings tell every hosted object: read once, at the host's start, and copied
// into each object when it is created.
#ifndef EXTRUN_SITE_OBJECT_SETTINGS_H_
#define EXTRUN_SITE_OBJECT_SETTINGS_H_

#include "adapter/strict_mode.h"
#include "transport/reply_spin.h"

namespace site {

// The routes a method call may take: the plain route for the calls it covers (see
// AddInSite::ServePlainCall), or the general route for every call.
enum class CallRoutes : bool { kGeneralOnly, kPlainWhenPossible };

struct ObjectSettings {
  CallRoutes routes = CallRoutes::kPlainWhenPossible;
  // For the object's adapter.
  adapter::StrictMode strict = adapter::StrictMode::kOff;
  // For the object's two channels.
  transport::SpinSetting spin;
};

}  // namespace site

#endif  // EXTRUN_SITE_OBJECT_SETTINGS_H_
