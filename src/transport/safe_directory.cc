/*
 * Opens a directory by walking its path from / one component at a time, each opened relative to
 * the descriptor of the one before. Each named component is checked through its open descriptor
 * before the walk goes below it, so a rename in between cannot swap what was checked for something
 * else. The first refusal ends the walk with an invalid descriptor and its words in `reason`.
 * SplitPath is separate and works on the text alone.
 */
#include "transport/safe_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace transport {
namespace {

// O_NOFOLLOW guards only the final component of the path given to open, which is why the walk
// passes single names.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Why `name` in the directory open at `parent` could not be opened as a directory.
std::string OpenFailure(int error, int parent, const char* name, const std::string& shown) {
  struct stat status = {};
  // A link opened with these flags can fail with either error, and ENOTDIR also means a plain
  // file, so the entry itself is looked at, unfollowed, to tell them apart.
  if ((error == ENOTDIR || error == ELOOP) &&
      ::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
    return shown + " is a symbolic link";
  }
  switch (error) {
    case ENOENT:
      return shown + " does not exist";
    case ENOTDIR:
      return shown + " is not a directory";
    default:
      return shown + ": " + std::strerror(error);
  }
}

// Empty when the directory open at `fd` may lie on the way; otherwise why not.
std::string Unsafe(int fd, const std::string& shown, bool last, DirectoryOwner owner) {
  struct stat status = {};
  if (::fstat(fd, &status) != 0) return shown + ": " + std::strerror(errno);
  const uid_t self = ::geteuid();
  const bool thisUser = last && owner == DirectoryOwner::kThisUser;
  if (status.st_uid != self && (thisUser || status.st_uid != 0)) {
    return shown + " belongs to another user";
  }
  const bool writableByOthers = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // A root-owned /tmp with mode 1777 passes on the way, or as the last directory under kAnySafe;
  // under kThisUser the owner check above already refuses it unless the process runs as root, and
  // this one does then.
  if (writableByOthers && (thisUser || (status.st_mode & S_ISVTX) == 0)) {
    return shown + " can be written by other users";
  }
  return {};
}

}  // namespace

void SplitPath(const std::string& path, std::string& directory, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    directory = ".";
    name = path;
    return;
  }
  // "/x" gives "/" and "x"; "a/b/" gives "a/b" and an empty name.
  directory = slash == 0 ? "/" : path.substr(0, slash);
  name = path.substr(slash + 1);
}

orb::UniqueFd OpenSafeDirectory(const std::string& path, DirectoryOwner owner,
                                std::string& reason) {
  reason.clear();
  if (path.empty()) {
    reason = "the path is empty";
    return {};
  }
  std::string full = path;
  if (full.front() != '/') {
    char working[4096];
    if (::getcwd(working, sizeof working) == nullptr) {
      reason = "the working directory is unknown";
      return {};
    }
    full = std::string(working) + "/" + path;
  }
  orb::UniqueFd current(::open("/", kDirectoryFlags));
  if (!current.Valid()) {
    reason = OpenFailure(errno, AT_FDCWD, "/", "/");
    return {};
  }
  std::string shown;
  std::string_view rest(full);
  for (;;) {
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    const std::size_t slash = rest.find('/');
    const std::string component(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    const bool last = rest.empty();
    if (component.empty() || component == ".") {
      // A final "." or a bare "/" opens nothing new but still reaches the check below: in "/a/."
      // the directory a was checked as one on the way and must now pass as the last.
      if (!last) continue;
    } else if (component == "..") {
      reason = path + " goes up through ..";
      return {};
    } else {
      shown += "/" + component;
      orb::UniqueFd next(::openat(current.Get(), component.c_str(), kDirectoryFlags));
      if (!next.Valid()) {
        reason = OpenFailure(errno, current.Get(), component.c_str(), shown);
        return {};
      }
      current = std::move(next);
    }
    if (std::string unsafe = Unsafe(current.Get(), shown.empty() ? "/" : shown, last, owner);
        !unsafe.empty()) {
      reason = std::move(unsafe);
      return {};
    }
    if (last) return current;
  }
}

}  // namespace transport
