// The host's entry run in a child of the test process, for tests of giving up a channel.
#ifndef EXTRUN_HOST_TESTING_FORKED_HOST_H_
#define EXTRUN_HOST_TESTING_FORKED_HOST_H_

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/host_main.h"
#include "peer/host_process.h"

namespace host::end_to_end {

// The host's entry run in a child of this process, with a short give-up time for its control
// channel, so that a test of giving up need not wait the host's 15 seconds. `variable` is set
// in the child's environment first, unless its value is empty; standard error goes to the file
// `standardError` when one is named.
class ForkedHost {
 public:
  ForkedHost(const std::vector<std::string>& arguments, std::chrono::milliseconds giveUp,
             const std::pair<std::string, std::optional<std::string>>& variable = {},
             const std::string& standardError = "") {
    pid_ = ::fork();
    if (pid_ != 0) return;
    if (variable.second) ::setenv(variable.first.c_str(), variable.second->c_str(), 1);
    if (!standardError.empty()) {
      const int file = ::open(standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (file < 0 || ::dup2(file, 2) < 0) _exit(99);
      ::close(file);
    }
    std::vector<const char*> argv{"extrun"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    EndProcess(RunHost(static_cast<int>(argv.size() - 1), argv.data(), giveUp));
  }
  ForkedHost(const ForkedHost&) = delete;
  ForkedHost& operator=(const ForkedHost&) = delete;
  ~ForkedHost() {
    if (pid_ <= 0 || ended_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  pid_t Pid() const { return pid_; }

  // How the child ended; `timedOut` when it still runs at the deadline.
  peer::ExitInfo Wait(peer::Duration timeout) {
    const peer::Clock::time_point deadline = peer::Clock::now() + timeout;
    peer::ExitInfo info;
    int status = 0;
    while (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0) {
      if (peer::Clock::now() >= deadline) {
        info.timedOut = true;
        return info;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended_ = true;
    info.exited = WIFEXITED(status);
    info.status = info.exited ? WEXITSTATUS(status) : 0;
    info.signaled = WIFSIGNALED(status);
    info.signal = info.signaled ? WTERMSIG(status) : 0;
    return info;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

}  // namespace host::end_to_end

#endif  // EXTRUN_HOST_TESTING_FORKED_HOST_H_
