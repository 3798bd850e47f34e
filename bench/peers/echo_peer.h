// One system under measurement in the peer benchmark: its far end (a process of its own that
// does nothing but echo) and the client's side of the two echoes.
#ifndef EXTRUN_BENCH_PEERS_ECHO_PEER_H_
#define EXTRUN_BENCH_PEERS_ECHO_PEER_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "bench/sampling.h"
#include "values/message.h"

namespace bench::peers {

// The small call's parameters, echoed back: [1, "abc"].
inline constexpr std::int64_t kSmallNumber = 1;
inline constexpr char kSmallText[] = "abc";

class EchoPeer {
 public:
  virtual ~EchoPeer() = default;

  // The far end's process: its CPU time is metered and it is placed on the CPUs of a condition.
  virtual pid_t Pid() = 0;

  // A timed echo of [1, "abc"]. Whatever the system lets a client prepare once is prepared
  // here; one call is made and checked in full before the task is returned. Each timed call
  // checks what came back. Throws BenchError.
  virtual Task SmallEcho() = 0;
  // A timed echo of `data` as a byte string, prepared and checked in full once the same way;
  // each timed call checks the size of what came back. `data` must outlive the task.
  virtual Task BytesEcho(const values::Bytes& data) = 0;
};

// The task of a peer's echo: `call(true)` once, which checks the reply in full, then each timed
// run is `call(false)`, which checks only what costs nothing next to the call.
Task CheckedOnce(std::function<void(bool check)> call);

}  // namespace bench::peers

#endif  // EXTRUN_BENCH_PEERS_ECHO_PEER_H_
