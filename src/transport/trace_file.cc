#include "transport/trace_file.h"

#include <unistd.h>

#include <utility>

#include "orb/io/error.h"
#include "transport/own_file.h"

namespace transport {

TraceFile::~TraceFile() { Close(); }

void TraceFile::Open(const std::string& path, TraceOpening opening) {
  Close();
  file_.Adopt(OpenOwnFile(path, opening == TraceOpening::kStartAfresh));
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
