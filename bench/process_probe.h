// What the benchmark reads about a process from outside: page faults, peak memory, and where
// its threads may run.
#ifndef EXTRUN_BENCH_PROCESS_PROBE_H_
#define EXTRUN_BENCH_PROCESS_PROBE_H_

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace bench {

// Minor and major page faults of process `pid` so far, its ended threads included.
double PageFaults(pid_t pid);

// The highest resident memory of process `pid` so far (VmHWM), in bytes.
std::size_t PeakResidentBytes(pid_t pid);

// The CPUs this process may run on, in ascending order.
std::vector<int> AllowedCpus();

// Restricts every thread of process `pid` (threads started later inherit it from their
// creator) to `cpus`; pid 0 is the calling thread. False when the system refused.
bool PinTo(pid_t pid, const std::vector<int>& cpus);

}  // namespace bench

#endif  // EXTRUN_BENCH_PROCESS_PROBE_H_
