// The benchmark's parts. Each starts what it needs (a host, a floor peer), measures, and adds
// its rows to the report; a failure to run throws BenchError (or any std::exception).
#ifndef EXTRUN_BENCH_BENCHMARKS_H_
#define EXTRUN_BENCH_BENCHMARKS_H_

#include <string>

#include "bench/report.h"

namespace bench {

struct Settings {
  // A few seconds in all, for CI; the figures are then rough.
  bool quick = false;
  std::string componentPath;
  // This program, started again as the floor's far end.
  std::string program;
};

// A method call with [1, "abc"] echoed, against a ping-pong of frames of the same sizes: all
// processes on one CPU, the platform and the far end on two, and unpinned.
void SmallCall(const Settings& settings, Report& report);
// The small call across two CPUs with a CPU-bound process on the host's CPU, against the same
// host with its spin off.
void BusyCpu(const Settings& settings, Report& report);
// The host's CPU time per small call at 1,000 calls a second, against the floor's.
void CallRate(const Settings& settings, Report& report);
// The small call with the session capture on, against the same host with it off.
void CaptureCost(const Settings& settings, Report& report);
// The small call with strict mode on, against the same host with it off.
void StrictCost(const Settings& settings, Report& report);
// The host's CPU time while it waits its 15 s for a control channel nobody listens on (not in
// the quick run).
void AbsentListener(const Settings& settings, Report& report);
// Byte strings from 0 B to 64 MiB echoed, against a ping-pong of the same byte counts; the
// host's page faults per call; a component's own 4 MiB blocks in the host against a bare
// process (RunBareChurn).
void LargePayload(const Settings& settings, Report& report);

// Started with this first argument, the program is the bare process of LargePayload: it loads
// the component library and runs its churn loop (arguments: library, bytes, times), printing
// the microseconds.
inline constexpr char kBareChurnArgument[] = "--bare-churn";
int RunBareChurn(int argumentCount, char** arguments);
// The host's memory after ten objects each took one 30 MiB message, and its peak for a frame
// of 10 million nulls.
void LargeMemory(const Settings& settings, Report& report);
// Create message to description reply, against one connect plus one thread start.
void ObjectCreation(const Settings& settings, Report& report);
// 1,000 live objects: time to create them, resident memory each, and one call to each.
void ManyObjects(const Settings& settings, Report& report);
// 8 component threads posting events, against 8 threads writing the same frames under a lock.
void Events(const Settings& settings, Report& report);
// Calls with 1, 10, 100 and 1,000 parameters: cost per parameter.
void ParamGrowth(const Settings& settings, Report& report);
// Attach time of components with 10, 100 and 1,999 members: cost per member.
void MemberGrowth(const Settings& settings, Report& report);

}  // namespace bench

#endif  // EXTRUN_BENCH_BENCHMARKS_H_
