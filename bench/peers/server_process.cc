/*
 * Starts a benchmark server as a child process and manages the temporary directory for its
 * sockets. The constructor connects a pipe to the child's standard output, spawns it, closes its
 * own write end and reads until the ready line arrives. Once construction succeeds, the object
 * owns the child's pid, and the destructor kills and reaps it.
 */
#include "bench/peers/server_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "bench/frame_socket.h"
#include "bench/sampling.h"
#include "orb/io/unique_fd.h"

extern char** environ;

namespace bench::peers {
namespace {

// Reads from `fd` until a newline; false at the end of the stream or after kSocketTimeout.
bool ReadLine(int fd, std::string& line) {
  const Clock::time_point deadline = Clock::now() + kSocketTimeout;
  char c = 0;
  while (Clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    // Waits in slices of 100 ms, so the deadline is checked again even while the server stays
    // silent.
    if (poll(&ready, 1, 100) <= 0) continue;
    if (read(fd, &c, 1) != 1) return false;
    line += c;
    if (c == '\n') return true;
  }
  return false;
}

}  // namespace

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& arguments,
                             int passed) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw BenchError("no pipe for a server");
  const orb::UniqueFd readEnd(pipeEnds[0]);
  orb::UniqueFd writeEnd(pipeEnds[1]);
  // dup2 onto itself would leave close-on-exec set; a copy elsewhere first avoids that.
  orb::UniqueFd passedCopy;
  if (passed >= 0) {
    // Takes the lowest free descriptor from 4 up, so the copy can never already be descriptor 3.
    passedCopy = orb::UniqueFd(fcntl(passed, F_DUPFD_CLOEXEC, kPassedDescriptor + 1));
    if (!passedCopy.Valid()) throw BenchError("cannot pass a descriptor to a server");
  }

  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers refer into `words`, which must stay unchanged until the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output comes first: the pipe's write end may itself be descriptor 3, which the next
  // action overwrites.
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
  if (passedCopy.Valid()) {
    posix_spawn_file_actions_adddup2(&actions, passedCopy.Get(), kPassedDescriptor);
  }
  const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Only the server holds the pipe open now, so its end ends the wait.
  writeEnd.Reset();
  // posix_spawn returns the error number itself instead of setting errno.
  if (started != 0) {
    pid = -1;
    throw BenchError("cannot start " + program + ": " + std::strerror(started));
  }
  std::string line;
  if (!ReadLine(readEnd.Get(), line) || line != kReadyLine) {
    // A constructor that throws gets no destructor call, so the child is killed and reaped here.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    const std::string name = arguments.size() > 1 ? arguments[1] : program;
    throw BenchError("the server " + name + " did not get ready");
  }
}

ServerProcess::~ServerProcess() {
  // kill with -1 would signal every process this user may signal.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

SocketDirectory::SocketDirectory() : directory("/tmp/extrun-peer-bench.XXXXXX") {
  // mkdtemp replaces the X's in place, so `directory` then holds the real name.
  if (mkdtemp(directory.data()) == nullptr) throw BenchError("no directory for the sockets");
}

SocketDirectory::~SocketDirectory() {
  if (DIR* entries = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(entries)) {
      if (entry->d_name[0] != '.') unlink(Path(entry->d_name).c_str());
    }
    closedir(entries);
  }
  // rmdir removes only an empty directory, hence the unlinking first.
  rmdir(directory.c_str());
}

}  // namespace bench::peers
