// Opening a file that the host writes under a name that others may have prepared.
#ifndef EXTRUN_TRANSPORT_OWN_FILE_H_
#define EXTRUN_TRANSPORT_OWN_FILE_H_

#include <string>

#include "orb/io/unique_fd.h"

namespace transport {

// How the file is to be written.
enum class OwnFileUse {
  // Every write goes to the end (O_APPEND), also when several descriptors share the file.
  kAppend,
  // Read and write, for a shared memory mapping.
  kMap,
};

// Opens `path`, creating it with mode 0600, and answers the descriptor (close on exec), invalid
// when refused: an empty path, a directory that OpenSafeDirectory refuses, a symbolic link,
// anything but a regular file with one link owned by this process's effective user, so that the
// host never writes through a prepared name into another file. `empty` truncates the file once
// it has been found acceptable. Never blocks, not even on a FIFO planted at the path.
orb::UniqueFd OpenOwnFile(const std::string& path, bool empty,
                          OwnFileUse use = OwnFileUse::kAppend);

// OpenOwnFile for the file `name` (no slash in it) of the open directory `directory`.
orb::UniqueFd OpenOwnFileAt(int directory, const std::string& name, bool empty,
                            OwnFileUse use = OwnFileUse::kAppend);

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_OWN_FILE_H_
