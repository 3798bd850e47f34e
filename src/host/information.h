// What extrun prints when a person asks it: its version and its usage.
#ifndef EXTRUN_HOST_INFORMATION_H_
#define EXTRUN_HOST_INFORMATION_H_

#include "host/command_line.h"

namespace host {

// The text --help prints.
extern const char kHostUsage[];

// Prints the answer to `request` (not kNone) on standard output and returns the exit status:
// 0, or 1 when standard output cannot take it.
int PrintInformation(InformationRequest request);

}  // namespace host

#endif  // EXTRUN_HOST_INFORMATION_H_
