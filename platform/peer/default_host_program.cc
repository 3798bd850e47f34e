// DefaultHostProgram apart from the rest of the peer: the build tree's copy of the library is
// compiled with the path of the built host, the installed copy without one.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "peer/host_process.h"

namespace peer {
namespace {

std::string FromSearchPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string_view rest = path;
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string directory(rest.substr(0, colon));
    if (directory.empty()) directory = ".";
    std::string candidate = directory + "/" + std::string(name);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

std::string DefaultHostProgram() {
  const char* chosen = std::getenv("EXTRUN_HOST");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  const std::string built = EXTRUN_BUILT_HOST;
  if (!built.empty()) return built;
  return FromSearchPath("extrun");
}

}  // namespace peer
