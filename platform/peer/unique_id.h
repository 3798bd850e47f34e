// Ids for socket names that no other test process uses at the same time.
#ifndef EXTRUN_PEER_UNIQUE_ID_H_
#define EXTRUN_PEER_UNIQUE_ID_H_

#include <cstdint>

namespace peer {

// A new id on every call: the process id and a per-process counter make it unique among running
// processes; a random salt drawn once per process keeps it apart from ids of processes that ran
// before under the same pid. Always below 2^63.
std::uint64_t UniqueId();

}  // namespace peer

#endif  // EXTRUN_PEER_UNIQUE_ID_H_
