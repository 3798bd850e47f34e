#include "transport/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "transport/safe_directory.h"

namespace transport {

orb::UniqueFd OpenOwnFile(const std::string& path, bool empty, OwnFileUse use) {
  if (path.empty()) return {};
  std::string directoryPath;
  std::string name;
  SplitPath(path, directoryPath, name);
  std::string reason;
  const orb::UniqueFd directory =
      OpenSafeDirectory(directoryPath, DirectoryOwner::kAnySafe, reason);
  if (!directory.Valid()) return {};
  return OpenOwnFileAt(directory.Get(), name, empty, use);
}

orb::UniqueFd OpenOwnFileAt(int directory, const std::string& name, bool empty, OwnFileUse use) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  // O_NONBLOCK keeps a FIFO from blocking the open; truncation waits until the file has been
  // found acceptable. O_APPEND lets several writers of one file all add at its end.
  const int access = use == OwnFileUse::kAppend ? O_WRONLY | O_APPEND : O_RDWR;
  orb::UniqueFd file(::openat(directory, name.c_str(),
                              access | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (!file.Valid()) return {};
  const int fd = file.Get();
  struct stat status {};
  // A second link would let the truncation empty a file that lives under another name.
  bool acceptable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                    status.st_uid == ::geteuid() && status.st_nlink == 1 &&
                    (!empty || ::ftruncate(fd, 0) == 0);
  if (acceptable) {
    const int flags = ::fcntl(fd, F_GETFL);
    acceptable = flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
  }
  if (!acceptable) return {};
  return file;
}

}  // namespace transport
