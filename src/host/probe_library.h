// A look into a component library for the list-classes message 37.
#ifndef EXTRUN_HOST_PROBE_LIBRARY_H_
#define EXTRUN_HOST_PROBE_LIBRARY_H_

#include <string>

namespace host {

// The attach type of the library at `path`, with its class list in `classNames` (passed in
// empty). Only `addinType` 2 opens the library, and only for the time of the call: 3 without
// touching it otherwise; 0 when it does not open. "GetClassNames" gives the list exactly as
// the library wrote it, or, when not exported, the list is `path` itself; "GetAttachType"
// gives the attach type, 3 when not exported.
int ProbeComponentLibrary(const std::u16string& path, int addinType, std::u16string& classNames);

}  // namespace host

#endif  // EXTRUN_HOST_PROBE_LIBRARY_H_
