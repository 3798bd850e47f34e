// The one blocking wait of the peer.
#ifndef EXTRUN_PEER_WAIT_READABLE_H_
#define EXTRUN_PEER_WAIT_READABLE_H_

#include "peer/timeouts.h"

namespace peer {

// Whether `fd` became readable (data, a pending connection, end of stream or an error) before
// `deadline`. A deadline already passed still looks once. Interrupted waits are resumed.
bool WaitReadable(int fd, Clock::time_point deadline);

}  // namespace peer

#endif  // EXTRUN_PEER_WAIT_READABLE_H_
