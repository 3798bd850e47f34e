#include "host/process_setup.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace host {

void DetachStandardStreams() {
  std::fclose(stdin);
  std::fclose(stdout);
  // open takes the lowest free number, normally the 0 just closed, so the loop then skips 0 and
  // copies it to 1.
  const int nullFd = open("/dev/null", O_RDWR);
  if (nullFd < 0) return;
  for (int target : {STDIN_FILENO, STDOUT_FILENO}) {
    if (nullFd != target) dup2(nullFd, target);
  }
  if (nullFd != STDERR_FILENO && fcntl(STDERR_FILENO, F_GETFD) == -1) {
    dup2(nullFd, STDERR_FILENO);
  }
  // A number from 0 to 2 is itself one of the standard descriptors and must stay open.
  if (nullFd > STDERR_FILENO) close(nullFd);
}

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

void RaiseOpenFileLimit() {
  struct rlimit limit = {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace host
