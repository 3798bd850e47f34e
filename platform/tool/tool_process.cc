#include "tool/tool_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "orb/io/error.h"

extern char** environ;

namespace tool::testing {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A directory of its own for each run's files, removed with them.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/extrun-platform-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::system_error(errno, std::generic_category());
    path_ = pattern;
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    for (const char* name : {"/in", "/out", "/err"}) ::unlink((path_ + name).c_str());
    ::rmdir(path_.c_str());
  }

  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& input, const Environment& environment,
                   std::chrono::milliseconds timeout) {
  const ScratchDirectory scratch;
  std::ofstream(scratch.File("in"), std::ios::binary) << input;

  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const auto& [name, value] : environment) replaced |= text.rfind(name + "=", 0) == 0;
    if (!replaced) variables.push_back(text);
  }
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, scratch.File("in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, scratch.File("out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, scratch.File("err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int error =
      ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::system_error(error, std::generic_category(), "start " + program);

  ToolRun run;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int waitStatus = 0;
  for (;;) {
    const pid_t reaped =
        orb::RetryOnInterrupt([&] { return ::waitpid(pid, &waitStatus, WNOHANG); });
    if (reaped == pid) break;
    if (reaped < 0) throw std::system_error(errno, std::generic_category());
    if (std::chrono::steady_clock::now() >= deadline) {
      run.timedOut = true;
      ::kill(pid, SIGKILL);
      orb::RetryOnInterrupt([&] { return ::waitpid(pid, &waitStatus, 0); });
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!run.timedOut && WIFEXITED(waitStatus)) run.status = WEXITSTATUS(waitStatus);
  run.out = ReadFile(scratch.File("out"));
  run.err = ReadFile(scratch.File("err"));
  return run;
}

}  // namespace tool::testing
