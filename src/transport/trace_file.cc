#include "transport/trace_file.h"

#include <unistd.h>

#include <utility>

#include "orb/io/error.h"
#include "transport/own_file.h"
#include "transport/safe_directory.h"

namespace transport {
namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Set once before other threads exist, read only afterwards; never destroyed, since object
// threads may open traces while exit runs the destructors of statics.
struct TraceDirectory {
  orb::UniqueFd directory;
  std::string path;
};

TraceDirectory& ProcessTraceDirectory() {
  static TraceDirectory& directory = *new TraceDirectory;
  return directory;
}

}  // namespace

void SetTraceDirectory(orb::UniqueFd directory, const std::string& path) {
  TraceDirectory& traces = ProcessTraceDirectory();
  traces.directory = std::move(directory);
  traces.path = WithoutTrailingSlashes(path);
}

TraceFile::~TraceFile() { Close(); }

void TraceFile::Open(const std::string& path, TraceOpening opening) {
  Close();
  const bool empty = opening == TraceOpening::kStartAfresh;
  const TraceDirectory& traces = ProcessTraceDirectory();
  std::string directory;
  std::string name;
  SplitPath(path, directory, name);
  if (traces.directory.Valid() && WithoutTrailingSlashes(directory) == traces.path) {
    file_.Adopt(OpenOwnFileAt(traces.directory.Get(), name, empty));
  } else {
    file_.Adopt(OpenOwnFile(path, empty));
  }
}

void TraceFile::WriteLine(std::string_view text) {
  if (!IsOpen()) return;
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  try {
    file_.Write(line.data(), line.size());
  } catch (const orb::SystemError&) {
    // A trace that cannot be written is not worth disturbing the channel for.
  }
}

void TraceFile::Close() noexcept { file_.Adopt(orb::UniqueFd()); }

}  // namespace transport
