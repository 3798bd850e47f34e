// Opening the directory that the host writes its files into, so that nobody but its own user
// (and root) can choose where they land.
#ifndef EXTRUN_TRANSPORT_SAFE_DIRECTORY_H_
#define EXTRUN_TRANSPORT_SAFE_DIRECTORY_H_

#include <string>

#include "orb/io/unique_fd.h"

namespace transport {

// What the last directory of the path must be besides safe.
enum class DirectoryOwner {
  // Root's or this process's effective user's, like every directory above it.
  kAnySafe,
  // This process's effective user's, and writable by nobody else (no sticky directory).
  kThisUser,
};

// Opens the directory `path` (relative to the working directory when not absolute) by walking
// it from / one component at a time, never following a symbolic link, and refuses it when any
// directory on the way is owned by a user other than root and this process's effective user,
// or can be written by its group or others without the sticky bit: such a directory would let
// another user swap what lies below it. Answers the directory (close on exec), or an invalid
// descriptor with `reason` saying why, in words that follow the path ("does not exist", say).
orb::UniqueFd OpenSafeDirectory(const std::string& path, DirectoryOwner owner, std::string& reason);

// Splits `path` at its last slash: the directory ("." when there is none, "/" for the root) and
// the name after it.
void SplitPath(const std::string& path, std::string& directory, std::string& name);

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_SAFE_DIRECTORY_H_
