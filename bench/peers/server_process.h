// An echo server of the peer benchmark: this program started again as a process of its own,
// which says it is ready with one line on its standard output.
#ifndef EXTRUN_BENCH_PEERS_SERVER_PROCESS_H_
#define EXTRUN_BENCH_PEERS_SERVER_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench::peers {

// The first argument that makes this program a server: `--serve NAME ARGUMENTS...`.
inline constexpr char kServeArgument[] = "--serve";
// The descriptor a server is handed its end of a socket pair on.
inline constexpr int kPassedDescriptor = 3;

// What a server prints once it answers calls.
inline constexpr char kReadyLine[] = "ready\n";

class ServerProcess {
 public:
  // Starts `program` with `arguments` after argv[0] and waits for kReadyLine. A `passed`
  // descriptor (not -1) becomes the server's kPassedDescriptor; the caller keeps its own.
  // Throws BenchError when the server does not start or does not get ready.
  ServerProcess(const std::string& program, const std::vector<std::string>& arguments,
                int passed = -1);
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  // Kills the server and reaps it.
  ~ServerProcess();

  pid_t Pid() const { return pid; }

 private:
  pid_t pid = -1;
};

// A directory of its own under /tmp for the servers' listening sockets, removed with what it
// holds when the object goes.
class SocketDirectory {
 public:
  SocketDirectory();
  SocketDirectory(const SocketDirectory&) = delete;
  SocketDirectory& operator=(const SocketDirectory&) = delete;
  ~SocketDirectory();

  // The path of the socket `name` in the directory.
  std::string Path(const std::string& name) const { return directory + "/" + name; }

 private:
  std::string directory;
};

}  // namespace bench::peers

#endif  // EXTRUN_BENCH_PEERS_SERVER_PROCESS_H_
