#include "host/information.h"

#include <cstdio>

#include "extrun_version.h"

namespace host {

const char kHostUsage[] = R"(Usage: extrun CHANNEL ID
  or:  extrun --version | --help

Hosts native add-in components for a platform process. The platform listens on the
abstract-namespace socket "ID.CHANNEL.fifo" and starts extrun with the control channel name
CHANNEL and the number ID; extrun connects to it within 15 seconds and from then on is driven
only by messages on its channels: load a component library, list its classes, create objects
(each with its own thread and two sockets of its own), describe them, call their methods, read
and write their properties. extrun writes nothing on its standard streams while it serves.

ID is read as an unsigned decimal number: leading white space and a sign are accepted, reading
stops at the first character that is not a digit, and a minus negates it modulo 2^64.
Arguments after the second are ignored.

Options (as the only argument):
  --help                  print this help
  --version               print the version

Exit status:
  0   the control loop ended: quit, the end of the channel, a message of an undefined
      type or a malformed one
  1   an argument is missing or ID is not a number
  1   the control channel could not be reached within 15 seconds
In both cases of status 1 one line on standard error says which.
A fatal signal (a component that crashes, SIGTERM) ends the process by that signal.
)";

int PrintInformation(InformationRequest request) {
  // Only kVersion is tested for, so every other value prints the usage. EXTRUN_VERSION has to be a
  // string literal, because it is joined to its neighbours at compile time.
  const char* text =
      request == InformationRequest::kVersion ? "extrun " EXTRUN_VERSION "\n" : kHostUsage;
  // fputs may only fill the buffer, so a full disk or a closed output can first show at fflush;
  // both results decide the status.
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) return 1;
  return 0;
}

}  // namespace host
