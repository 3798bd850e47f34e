// Creation of a hosted object from the control message 4.
#ifndef EXTRUN_SITE_CREATE_HOSTED_OBJECT_H_
#define EXTRUN_SITE_CREATE_HOSTED_OBJECT_H_

#include <memory>
#include <string>

#include "orb/io/descriptor_reserve.h"
#include "site/object_settings.h"
#include "values/message.h"

namespace site {

// Builds the AddInSite for `request` (the create message: "cls_name", "name", "locale",
// "langCode", "channel", "channelCB" texts and the integer "addntype"), connects its object
// channel on the calling thread (up to 15 s while nobody listens) and hands it to a detached
// object thread with its own copy of `componentPath`. False when the object channel did not
// connect or no thread could be started: the object is then gone. A thread that could not be
// started is answered {"retVal": false, "type": 5} on the object channel, and so is a channel
// that found no descriptor for its socket, connected once more with the one `reserve` gives up
// for the moment; any other failed connect sends nothing. The reserve is refilled before the
// object is created and again once its thread has ended. `controlTraceName` is empty when
// tracing is off. The object keeps a copy of `settings`. A missing member, one that does not
// convert, or a text that is not valid UTF-8 throws (values::conversion_error,
// values::lib_exception) before anything is created.
bool CreateHostedObject(const values::Message& request, const std::string& componentPath,
                        const std::string& controlTraceName, const ObjectSettings& settings,
                        const std::shared_ptr<orb::DescriptorReserve>& reserve);

}  // namespace site

#endif  // EXTRUN_SITE_CREATE_HOSTED_OBJECT_H_
