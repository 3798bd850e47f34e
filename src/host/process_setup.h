// Preparing the process before any channel exists.
#ifndef EXTRUN_HOST_PROCESS_SETUP_H_
#define EXTRUN_HOST_PROCESS_SETUP_H_

namespace host {

// Closes standard input and output and puts /dev/null on descriptors 0 and 1, so that no
// channel or trace file is ever given them and a component's stray write to its standard output
// cannot land in a platform channel. Standard error is left as it is, unless the host was
// started without it: descriptor 2 then gets /dev/null too, for the same reason. The /dev/null
// descriptors survive exec on purpose.
void DetachStandardStreams();

// A write to a channel whose peer is gone then fails with EPIPE instead of ending the process.
void IgnoreBrokenPipes();

// Raises the soft limit of open descriptors to the hard limit: every hosted object takes two
// sockets and, with tracing on, two files. A refusal is ignored.
//
// Raised once at start-up rather than step by step as creations meet EMFILE, because the limit
// changes no descriptor number: descriptors are the lowest free ones, so a component that uses
// select meets FD_SETSIZE only once the process holds that many descriptors, and a lower limit
// would then fail the host's next object instead. Children a component starts inherit the
// raised soft limit; one that needs less sets its own.
void RaiseOpenFileLimit();

}  // namespace host

#endif  // EXTRUN_HOST_PROCESS_SETUP_H_
