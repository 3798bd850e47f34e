#include "transport/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "orb/io/error.h"
#include "orb/io/unique_fd.h"

namespace transport {

TraceFile::~TraceFile() { Close(); }

void TraceFile::Open(const std::string& path, TraceOpening opening) {
  Close();
  if (path.empty()) return;
  // O_NONBLOCK keeps a FIFO planted at the path from blocking the open; truncation waits until
  // the file has been found acceptable. O_APPEND lets two writers of one file (an object's two
  // channels) both add their lines at its end.
  orb::UniqueFd file(::open(
      path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (!file.Valid()) return;
  const int fd = file.Get();
  struct stat status {};
  // A second link would make the truncation empty a file that lives under another name.
  bool acceptable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                    status.st_uid == ::geteuid() && status.st_nlink == 1 &&
                    (opening == TraceOpening::kContinue || ::ftruncate(fd, 0) == 0);
  if (acceptable) {
    int flags = ::fcntl(fd, F_GETFL);
    acceptable = flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
  }
  if (acceptable) file_.Adopt(std::move(file));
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
