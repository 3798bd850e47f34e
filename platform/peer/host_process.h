// A child process started by the platform: the host under test, or any program.
#ifndef EXTRUN_PEER_HOST_PROCESS_H_
#define EXTRUN_PEER_HOST_PROCESS_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "peer/timeouts.h"

namespace peer {

// How a child ended, or that it had not ended when a wait gave up (`timedOut`).
struct ExitInfo {
  bool exited = false;
  int status = 0;
  bool signaled = false;
  int signal = 0;
  bool timedOut = false;
};

struct LaunchOptions {
  // A path, not looked up in PATH; empty means DefaultHostProgram().
  std::string program;
  // Applied in order to a copy of this process's environment: a value sets the variable,
  // nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // Empty keeps this process's working directory.
  std::string workingDirectory;
  // Files the child's standard streams are opened on: input for reading, output and error
  // created or emptied (mode 0600); a relative path is taken from the child's working directory.
  // Empty keeps this process's stream.
  std::string standardInput;
  std::string standardOutput;
  std::string standardError;
};

// $EXTRUN_HOST when set and not empty; otherwise, inside the extrun build tree, the extrun of
// that build; otherwise (the installed library, or a build without a host) the first executable
// "extrun" in the directories of $PATH; empty when there is none.
std::string DefaultHostProgram();

// Starts the program with `arguments` after argv[0], default signal dispositions, an empty
// signal mask, and no descriptors beyond the standard three. The one place the platform side
// starts a process: the host, or a program under test. Destroying a child that has not
// been reaped kills it with SIGKILL and reaps it.
class HostProcess {
 public:
  // Throws std::system_error when the program cannot be started, std::invalid_argument when
  // there is no program to start.
  explicit HostProcess(std::vector<std::string> arguments, LaunchOptions options = {});
  HostProcess(HostProcess&& other) noexcept;
  HostProcess& operator=(HostProcess&& other) noexcept;
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;
  ~HostProcess();

  // Waits for the child to end and reaps it; `timedOut` when it still runs at the deadline.
  // Once reaped, returns the same result at once on every call.
  ExitInfo Wait(Duration timeout = kDefaultTimeout);
  // Sends `sig` to a child not reaped yet; false otherwise.
  bool Signal(int sig);
  pid_t Pid() const { return pid_; }

 private:
  void KillAndReap();

  pid_t pid_ = -1;
  std::optional<ExitInfo> exit_;
};

}  // namespace peer

#endif  // EXTRUN_PEER_HOST_PROCESS_H_
