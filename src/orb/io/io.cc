/*
 * Ends the stream with shutdown before closing, which works even while duplicate descriptors
 * remain.
 */
#include "orb/io/io.h"

#include <sys/socket.h>
#include <unistd.h>

namespace orb {

IO::IO() = default;

IO::~IO() = default;

void IO::Close() noexcept {
  if (!fd.Valid()) return;
  ::shutdown(fd.Get(), SHUT_RDWR);
  fd.Reset();
}

}  // namespace orb
