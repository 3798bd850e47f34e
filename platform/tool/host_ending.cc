/*
 * Puts the result of waiting for the host into one phrase, testing for a signal first, then for an
 * exit, and taking neither to mean that it still runs.
 */
#include "tool/host_ending.h"

#include <cstring>

namespace tool {
namespace {

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string DescribeEnding(const std::string& program, const peer::ExitInfo& info) {
  const std::string name = BaseName(program);
  if (info.signaled) {
    // The description may be null; the signal number then stands alone.
    const char* description = ::strsignal(info.signal);
    std::string text = name + " ended by signal " + std::to_string(info.signal);
    if (description != nullptr) text += std::string(" (") + description + ")";
    return text;
  }
  if (info.exited) return name + " exited with status " + std::to_string(info.status);
  return name + " is still running";
}

}  // namespace tool
