// The host's CPU time while it waits for a control channel that nobody listens on.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "bench/benchmarks.h"
#include "bench/sampling.h"
#include "peer/host_process.h"

namespace bench {
namespace {

double CpuSeconds(const rusage& usage) {
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// User and system time of the children reaped so far.
double ReapedChildrenCpuSeconds() {
  rusage usage{};
  if (getrusage(RUSAGE_CHILDREN, &usage) != 0) throw BenchError("getrusage failed");
  return CpuSeconds(usage);
}

}  // namespace

void AbsentListener(const Settings& settings, Report& report) {
  if (settings.quick) {
    report.Note("The wait on an absent listener takes 15 s and is left out of the quick run.");
    return;
  }
  const std::string channel = "extrun_bench_absent_" + std::to_string(getpid());
  peer::LaunchOptions options;
  options.environment = {{"EXTRUN_TRACE_DIR", ""}};
  // Only this child is reaped while it runs, so the growth of the reaped children's time is
  // its own.
  const double before = ReapedChildrenCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  peer::HostProcess host({channel, std::to_string(getpid())}, options);
  const peer::ExitInfo info = host.Wait(std::chrono::seconds(40));
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (info.timedOut) throw BenchError("the host still waits for its control channel after 40 s");
  const double cpu = ReapedChildrenCpuSeconds() - before;
  const double share = cpu / wall * 100;
  report.Add({"wait on an absent control listener (" + Fixed(wall, 3) +
                  " s), host CPU time (user + system) per second of the wait",
              Fixed(share, 2) + " % of a core (" + Duration(cpu * 1e9) + ")", "", "", "< 2 %",
              Verdict(share < 2)});
}

}  // namespace bench
