/*
 * Runs a peer's echo once untimed with the full check, then wraps it for timing.
 */
#include "bench/peers/echo_peer.h"

#include <utility>

namespace bench::peers {

Task CheckedOnce(std::function<void(bool check)> call) {
  call(true);
  return [call = std::move(call)] {
    const Clock::time_point start = Clock::now();
    call(false);
    return NanosSince(start);
  };
}

}  // namespace bench::peers
