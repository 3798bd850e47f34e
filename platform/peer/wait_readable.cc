/*
 * Polls one descriptor until it is ready or the deadline passes, recomputing the time left in each
 * round.
 */
#include "peer/wait_readable.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

namespace peer {

bool WaitReadable(int fd, Clock::time_point deadline) {
  for (;;) {
    // Rounds up: 0.4 ms left becomes 1, not 0, which would spin until the deadline.
    const auto left = std::chrono::ceil<Duration>(deadline - Clock::now());
    const int waitMs = static_cast<int>(std::clamp<Duration::rep>(left.count(), 0, INT_MAX));
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, waitMs);
    if (ready > 0) return true;
    if (ready == 0) {
      if (Clock::now() >= deadline) return false;
      continue;
    }
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  }
}

}  // namespace peer
