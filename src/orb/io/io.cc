#include "orb/io/io.h"

#include <sys/socket.h>
#include <unistd.h>

namespace orb {

IO::IO() = default;

IO::~IO() = default;

void IO::Close() noexcept {
  if (fd == -1) return;
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  fd = -1;
}

}  // namespace orb
