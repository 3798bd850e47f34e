// How the host process ended, in the words the tool prints.
#ifndef EXTRUN_TOOL_HOST_ENDING_H_
#define EXTRUN_TOOL_HOST_ENDING_H_

#include <string>

#include "peer/host_process.h"

namespace tool {

// "extrun ended by signal 11 (Segmentation fault)", "extrun exited with status 1", or
// "extrun is still running" for a wait that timed out; `program` is the host's path.
std::string DescribeEnding(const std::string& program, const peer::ExitInfo& info);

}  // namespace tool

#endif  // EXTRUN_TOOL_HOST_ENDING_H_
