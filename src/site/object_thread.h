// The thread that owns a hosted object from its creation to its end.
#ifndef EXTRUN_SITE_OBJECT_THREAD_H_
#define EXTRUN_SITE_OBJECT_THREAD_H_

#include <cstdint>
#include <memory>
#include <string>

#include "site/add_in_site.h"

namespace site {

// What the object thread needs from the create message, captured when the thread starts.
struct ObjectThreadState {
  // The only owner of the object.
  std::unique_ptr<AddInSite> site;
  std::u16string className;
  std::int32_t addinType = 0;
  // The component library path as it was when the object was created.
  std::u16string libraryPath;
  std::string callbackChannelName;
};

// Attaches the component, answers with the description (or {"retVal": false, "type": 5} when
// attaching failed, or the error message when the description cannot be built), connects the
// callback channel unless the platform's application type is 3 or 6, and serves requests until
// the object channel ends. Dropping `state.site` at the end destroys the object. Never throws.
void RunObjectThread(ObjectThreadState state) noexcept;

}  // namespace site

#endif  // EXTRUN_SITE_OBJECT_THREAD_H_
