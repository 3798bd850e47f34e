// Time limits of the platform peer. Every wait of the peer ends at a deadline, so that a host that
// hangs fails a test instead of blocking it.
#ifndef EXTRUN_PEER_TIMEOUTS_H_
#define EXTRUN_PEER_TIMEOUTS_H_

#include <chrono>

namespace peer {

using Duration = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Long enough for a host under a sanitizer on a loaded machine, short enough to fail a hang
// well before CTest's own limit.
inline constexpr Duration kDefaultTimeout = std::chrono::seconds(10);

// A write that the host does not drain within this time fails instead of blocking.
inline constexpr Duration kWriteTimeout = std::chrono::seconds(30);

}  // namespace peer

#endif  // EXTRUN_PEER_TIMEOUTS_H_
