/*
 * Runs the host program as a child process and collects its exit status once. The constructor
 * prepares arguments, environment and SpawnSetup and spawns; Wait polls for the end, and
 * KillAndReap forces it when the object is destroyed or assigned over. Two members carry the
 * state: pid_ is -1 without a child, and exit_ is set once the child has been reaped. From then on
 * the system may give the pid to another process, so Signal, Wait and KillAndReap look at exit_
 * before they use it.
 */
#include "peer/host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "orb/io/error.h"

extern char** environ;

namespace peer {
namespace {

constexpr Duration kReapPollInterval{2};

// An entry without '=' counts as a name as a whole, since substr then takes everything.
std::string_view VariableName(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// This process's environment with the options applied in their order, a later one winning.
std::vector<std::string> ChildEnvironment(const LaunchOptions& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  for (const auto& [name, value] : options.environment) {
    // Removes every entry of that name, duplicates included. An option without a value thereby
    // unsets the variable.
    std::erase_if(entries,
                  [&wanted = name](const std::string& entry) { return VariableName(entry) == wanted; });
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

// The pointers lead into `texts`, which must stay alive and unchanged while they are used. The
// null at the end is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

ExitInfo Decode(int waitStatus) {
  ExitInfo info;
  if (WIFEXITED(waitStatus)) {
    info.exited = true;
    info.status = WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    info.signaled = true;
    info.signal = WTERMSIG(waitStatus);
  }
  return info;
}

// posix_spawn's attribute and file-action objects, destroyed on every path out.
class SpawnSetup {
 public:
  // A blocked or ignored signal would pass through exec to the host, so the mask is emptied and
  // the actions are set to default. SIGKILL and SIGSTOP are left out because theirs cannot be
  // changed. File actions run in the order added: the directory changes first, so relative stream
  // paths are resolved in it, and descriptors from 3 up are closed last.
  explicit SpawnSetup(const LaunchOptions& options) {
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_init(&actions_);
    if (!options.workingDirectory.empty()) {
      posix_spawn_file_actions_addchdir_np(&actions_, options.workingDirectory.c_str());
    }
    constexpr int kWritten = O_WRONLY | O_CREAT | O_TRUNC;
    Open(STDIN_FILENO, options.standardInput, O_RDONLY);
    Open(STDOUT_FILENO, options.standardOutput, kWritten);
    Open(STDERR_FILENO, options.standardError, kWritten);
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }

  const posix_spawnattr_t* Attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }

 private:
  void Open(int stream, const std::string& path, int flags) {
    // Without a path the host shares this process's stream.
    if (!path.empty())
      posix_spawn_file_actions_addopen(&actions_, stream, path.c_str(), flags, 0600);
  }

  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

HostProcess::HostProcess(std::vector<std::string> arguments, LaunchOptions options) {
  std::string program = options.program.empty() ? DefaultHostProgram() : options.program;
  if (program.empty()) {
    throw std::invalid_argument("no host program: build extrun or set EXTRUN_HOST");
  }
  arguments.insert(arguments.begin(), program);
  // Taken only after the program was inserted as argv[0], as the insertion moves the strings.
  std::vector<char*> argv = Pointers(arguments);
  std::vector<std::string> environment = ChildEnvironment(options);
  std::vector<char*> envp = Pointers(environment);
  const SpawnSetup setup(options);
  const int error = ::posix_spawn(&pid_, program.c_str(), setup.Actions(), setup.Attributes(),
                                  argv.data(), envp.data());
  if (error != 0) {
    // After a failed spawn the value stored in pid_ is unspecified. The error comes as the return
    // value, not in errno.
    pid_ = -1;
    throw std::system_error(error, std::generic_category(), "start " + program);
  }
}

// The source is left with -1, so its destructor does not kill the child that moved here.
HostProcess::HostProcess(HostProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), exit_(std::exchange(other.exit_, std::nullopt)) {}

HostProcess& HostProcess::operator=(HostProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far would otherwise run on with nobody to reap it.
    KillAndReap();
    pid_ = std::exchange(other.pid_, -1);
    exit_ = std::exchange(other.exit_, std::nullopt);
  }
  return *this;
}

HostProcess::~HostProcess() { KillAndReap(); }

// Running out of time is not stored, so a later call can still get the real exit. Once that is
// known, each call returns it at once.
ExitInfo HostProcess::Wait(Duration timeout) {
  if (exit_ || pid_ < 0) return exit_.value_or(ExitInfo{});
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    int waitStatus = 0;
    const pid_t reaped =
        orb::RetryOnInterrupt([&] { return ::waitpid(pid_, &waitStatus, WNOHANG); });
    if (reaped == pid_) {
      exit_ = Decode(waitStatus);
      return *exit_;
    }
    if (reaped < 0) {
      throw std::system_error(errno, std::generic_category(), "waitpid");
    }
    // Checked after waitpid, so even a timeout of 0 looks once.
    if (Clock::now() >= deadline) return ExitInfo{.timedOut = true};
    std::this_thread::sleep_for(kReapPollInterval);
  }
}

bool HostProcess::Signal(int sig) { return pid_ >= 0 && !exit_ && ::kill(pid_, sig) == 0; }

void HostProcess::KillAndReap() {
  if (pid_ < 0 || exit_) return;
  ::kill(pid_, SIGKILL);
  int waitStatus = 0;
  // Waits without a limit, since SIGKILL cannot be caught or ignored.
  orb::RetryOnInterrupt([&] { return ::waitpid(pid_, &waitStatus, 0); });
  exit_ = Decode(waitStatus);
}

}  // namespace peer
