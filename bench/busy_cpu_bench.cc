// The small call when a CPU-bound process shares the host's CPU: a thread that waits for the
// next request by yielding the CPU gives it to that process for a whole time slice, so the
// host with its spin is measured against the same host with its spin off.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/components/bench_classes.h"
#include "bench/host_session.h"
#include "bench/process_probe.h"
#include "bench/round_trip.h"
#include "bench/sampling.h"

namespace bench {
namespace {

using bench_component::kEchoClass;
using bench_component::kEchoMethod;

// A child process that does nothing but compute, pinned to `cpu`; killed on destruction.
class BusyProcess {
 public:
  explicit BusyProcess(int cpu) {
    pid = fork();
    if (pid < 0) throw BenchError("no process could be started to keep a CPU busy");
    if (pid == 0) {
      PinTo(0, {cpu});
      volatile unsigned long spins = 0;
      for (;;) spins = spins + 1;
    }
  }
  ~BusyProcess() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  BusyProcess(const BusyProcess&) = delete;
  BusyProcess& operator=(const BusyProcess&) = delete;

 private:
  pid_t pid = -1;
};

// Sets an environment variable for the hosts started while it lives, then restores it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name(name) {
    if (const char* old = std::getenv(name)) before = old;
    setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    if (before) {
      setenv(name, before->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name;
  std::optional<std::string> before;
};

}  // namespace

void BusyCpu(const Settings& settings, Report& report) {
  const std::vector<int> cpus = AllowedCpus();
  if (cpus.size() < 2) {
    report.Note("busy CPU: not measured, this machine offers one CPU");
    return;
  }
  const int platformCpu = cpus.size() > 2 ? cpus[1] : cpus[0];
  const int hostCpu = cpus.size() > 2 ? cpus[2] : cpus[1];
  const values::Message params = values::Message::array({1, "abc"});
  const values::Bytes request = BenchObject::CallFrame(kEchoMethod, params);
  const std::vector<int> all = AllowedCpus();
  PinTo(0, {platformCpu});

  HostSession spinning(settings.componentPath);
  PinTo(spinning.Pid(), {hostCpu});
  BenchObject spinningEcho(spinning, kEchoClass);
  spinningEcho.CreateAndAccept();
  CheckedReply(spinningEcho, request, params);

  std::optional<HostSession> still;
  {
    const ScopedEnvironment noSpin("EXTRUN_SPIN_US", "0");
    still.emplace(settings.componentPath);
  }
  PinTo(still->Pid(), {hostCpu});
  BenchObject stillEcho(*still, kEchoClass);
  stillEcho.CreateAndAccept();
  CheckedReply(stillEcho, request, params);

  std::vector<std::vector<double>> samples;
  {
    const BusyProcess busy(hostCpu);
    const std::vector<Task> tasks{HostTask(spinningEcho, request), HostTask(stillEcho, request)};
    samples = settings.quick ? Interleave(tasks, 4, 25) : Interleave(tasks, 10, 200);
  }
  PinTo(0, all);
  const double withSpin = Median(samples[0]);
  const double withoutSpin = Median(samples[1]);
  const double ratio = withSpin / withoutSpin;
  // In the floor's column: the same host with its spin off.
  report.Add(
      {"small call, two CPUs, a CPU-bound process on the host's CPU, against the host "
       "with its spin off",
       Duration(withSpin), Duration(withoutSpin), Ratio(ratio), "≤ 1.05 x", Verdict(ratio <= 1.05),
       std::nullopt});
}

}  // namespace bench
