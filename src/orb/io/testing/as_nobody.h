// Test support: a check run in a child process as the user nobody.
#ifndef EXTRUN_ORB_IO_TESTING_AS_NOBODY_H_
#define EXTRUN_ORB_IO_TESTING_AS_NOBODY_H_

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orb/io/testing/socket_deadline.h"

namespace orb::testing {

inline constexpr uid_t kNobody = 65534;

// Runs `child` in a forked process that has dropped to the user nobody; its return value is the
// exit status. A child still running after the deadline is killed by its alarm.
template <typename F>
pid_t ForkAsNobody(F child) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(2 * kDeadlineSeconds);
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
    ::_exit(child());
  }
  return pid;
}

// The exit status of the child `pid`, 128 plus the signal that ended it, or -1.
inline int ExitStatusOf(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace orb::testing

#endif  // EXTRUN_ORB_IO_TESTING_AS_NOBODY_H_
