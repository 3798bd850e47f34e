#include "tool/tool_process.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "peer/host_process.h"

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
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char pattern[] = "/tmp/extrun-platform-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::system_error(errno, std::generic_category());
    path_ = pattern;
  }
  // A copy would remove the directory while the other object still uses it.
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    // rmdir takes only an empty directory, so a new file used by RunProgram must be added to this
    // list. Files that were never created just make unlink fail, which is ignored.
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

  peer::LaunchOptions options{.program = program};
  for (const auto& [name, value] : environment) options.environment.emplace_back(name, value);
  options.standardInput = scratch.File("in");
  options.standardOutput = scratch.File("out");
  options.standardError = scratch.File("err");
  ToolRun run;
  {
    peer::HostProcess child(arguments, std::move(options));
    const peer::ExitInfo info = child.Wait(timeout);
    // A child still running at the deadline is killed and reaped as it goes.
    run.timedOut = info.timedOut;
    if (info.exited) run.status = info.status;
  }
  run.out = ReadFile(scratch.File("out"));
  run.err = ReadFile(scratch.File("err"));
  return run;
}

}  // namespace tool::testing
