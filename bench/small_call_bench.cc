// The small call: round trips under three placements of the processes, and the host's CPU time
// per call at a low call rate.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/components/bench_classes.h"
#include "bench/floor_peer.h"
#include "bench/host_session.h"
#include "bench/placement.h"
#include "bench/process_probe.h"
#include "bench/round_trip.h"
#include "bench/sampling.h"

namespace bench {
namespace {

using bench_component::kEchoClass;
using bench_component::kEchoMethod;

// How long the host's object thread spins after a reply, as the host reads its documented
// setting "EXTRUN_SPIN_US" (20 µs when unset or not a decimal number).
std::chrono::microseconds HostSpin() {
  const char* text = std::getenv("EXTRUN_SPIN_US");
  if (text == nullptr || *text == '\0') return std::chrono::microseconds{20};
  char* end = nullptr;
  const long micros = std::strtol(text, &end, 10);
  if (*end != '\0' || micros < 0) return std::chrono::microseconds{20};
  return std::chrono::microseconds(std::min(micros, 1000L * 1000));
}

// A second floor measured beside the first, its far end changed in one way.
struct OtherFloor {
  // How it differs, for its row.
  const char* what;
  std::chrono::microseconds spin{0};
  std::chrono::nanoseconds echoWork{0};
};

// A placement of the processes, with the second floor measured beside the first there.
struct Placement {
  CpuPlacement cpus;
  std::optional<OtherFloor> otherFloor;
};

std::vector<Placement> Placements() {
  std::vector<Placement> placements;
  for (CpuPlacement& cpus : CpuPlacements()) {
    const std::string condition = cpus.condition;
    std::optional<OtherFloor> otherFloor;
    if (condition == "one CPU") {
      // On a shared CPU what the far end does for a request is what the host adds: a floor that
      // works a microsecond per call shows what a microsecond of the host's costs.
      otherFloor = OtherFloor{"a floor whose far end works 1 µs per call",
                              std::chrono::microseconds{0}, std::chrono::microseconds{1}};
    } else if (condition == "two CPUs" && HostSpin().count() > 0) {
      // Across CPUs the spin is what the host has ahead of the floor; a floor that spins too
      // shows how far spinning alone takes a far end on this machine.
      otherFloor = OtherFloor{"a floor whose far end spins as the host's does", HostSpin(),
                              std::chrono::nanoseconds{0}};
    }
    placements.push_back({std::move(cpus), otherFloor});
  }
  return placements;
}

struct SmallCallFigures {
  double host = 0;
  double floor = 0;
  double hostCpu = 0;
  double floorCpu = 0;
  // The other floor's median, 0 when it did not run.
  double otherFloor = 0;
  std::size_t requestSize = 0;
  std::size_t replySize = 0;
};

SmallCallFigures MeasureSmallCall(const Settings& settings, const Placement& placement,
                                  int trials) {
  const values::Message params = values::Message::array({1, "abc"});
  const values::Bytes request = BenchObject::CallFrame(kEchoMethod, params);
  std::vector<double> hostMedians;
  std::vector<double> floorMedians;
  std::vector<double> hostCpu;
  std::vector<double> floorCpu;
  std::vector<double> otherMedians;
  SmallCallFigures figures;
  figures.requestSize = request.size();
  PinnedHere pinned(placement.cpus.platform);
  for (int trial = 0; trial < trials; ++trial) {
    HostSession session(settings.componentPath);
    // Before the object exists: its thread inherits the placement of the thread creating it.
    if (!placement.cpus.farEnd.empty()) PinTo(session.Pid(), placement.cpus.farEnd);
    BenchObject echo(session, kEchoClass);
    echo.CreateAndAccept();
    figures.replySize = CheckedReply(echo, request, params).size();
    FloorPeer floor(settings.program);
    if (!placement.cpus.farEnd.empty()) PinTo(floor.Pid(), placement.cpus.farEnd);
    const values::Bytes command = FloorPeer::EchoCommand(request.size() - 4, figures.replySize);
    std::vector<Task> tasks{HostTask(echo, request), FloorTask(floor, command)};
    std::optional<FloorPeer> other;
    if (placement.otherFloor) {
      other.emplace(settings.program, placement.otherFloor->spin, placement.otherFloor->echoWork);
      if (!placement.cpus.farEnd.empty()) PinTo(other->Pid(), placement.cpus.farEnd);
      tasks.push_back(FloorTask(*other, command));
    }
    const Meter meter = FarEndsCpu(session, floor);
    const Metered measured = settings.quick ? InterleaveMetered(tasks, 4, 100, meter)
                                            : InterleaveMetered(tasks, 10, 1000, meter);
    hostMedians.push_back(Median(measured.samples[0]));
    floorMedians.push_back(Median(measured.samples[1]));
    hostCpu.push_back(Median(measured.perCall[0]));
    floorCpu.push_back(Median(measured.perCall[1]));
    if (other) otherMedians.push_back(Median(measured.samples[2]));
  }
  figures.host = Median(hostMedians);
  figures.floor = Median(floorMedians);
  figures.hostCpu = Median(hostCpu);
  figures.floorCpu = Median(floorCpu);
  if (!otherMedians.empty()) figures.otherFloor = Median(otherMedians);
  return figures;
}

// CPU time per call of a far end that gets one call every `period`.
double PacedCpuPerCall(const Task& call, pid_t farEnd, int calls,
                       std::chrono::microseconds period) {
  call();
  const double before = CpuNanos(farEnd);
  Clock::time_point next = Clock::now();
  for (int i = 0; i < calls; ++i) {
    next += period;
    std::this_thread::sleep_until(next);
    call();
  }
  return (CpuNanos(farEnd) - before) / calls;
}

}  // namespace

void SmallCall(const Settings& settings, Report& report) {
  // The scheduler places a new pair of processes well or badly for a whole run, so every trial
  // starts its own host and floor peer, and the trials' medians are combined by their median.
  const int trials = settings.quick ? 1 : 3;
  for (const Placement& placement : Placements()) {
    const SmallCallFigures figures = MeasureSmallCall(settings, placement, trials);
    const double ratio = figures.host / figures.floor;
    const std::string condition = placement.cpus.condition;
    // The targets: at the floor on one CPU; across CPUs, ahead of the floor's wake-ups.
    const double target = condition == "one CPU" ? 1.1 : condition == "two CPUs" ? 0.6 : 1.3;
    Row row{"small call round trip, " + condition + ", median (" +
                Sizes(figures.requestSize, figures.replySize) + ")",
            Duration(figures.host),
            Duration(figures.floor),
            Ratio(ratio),
            "≤ " + Fixed(target, 2) + " x",
            Verdict(ratio <= target),
            Figure{"small call", figures.requestSize, condition, figures.host, figures.floor}};
    report.Add(std::move(row));
    report.Add({"small call, " + condition + ", CPU time of the far end per call",
                Duration(figures.hostCpu), Duration(figures.floorCpu),
                Ratio(figures.hostCpu / figures.floorCpu), "", "", std::nullopt});
    if (figures.otherFloor > 0) {
      // In the host's column: the other floor, against the plain one.
      report.Add({"small call round trip, " + condition + ", " + placement.otherFloor->what +
                      ", against the floor",
                  Duration(figures.otherFloor), Duration(figures.floor),
                  Ratio(figures.otherFloor / figures.floor), "", "", std::nullopt});
    }
  }
}

void CallRate(const Settings& settings, Report& report) {
  constexpr std::chrono::microseconds kPeriod{1000};
  const int calls = settings.quick ? 200 : 2000;
  const values::Message params = values::Message::array({1, "abc"});
  const values::Bytes request = BenchObject::CallFrame(kEchoMethod, params);
  HostSession session(settings.componentPath);
  BenchObject echo(session, kEchoClass);
  echo.CreateAndAccept();
  const std::size_t replySize = CheckedReply(echo, request, params).size();
  FloorPeer floor(settings.program);
  const double host = PacedCpuPerCall(HostTask(echo, request), session.Pid(), calls, kPeriod);
  const double raw =
      PacedCpuPerCall(FloorTask(floor, FloorPeer::EchoCommand(request.size() - 4, replySize)),
                      floor.Pid(), calls, kPeriod);
  report.Add({"small call at 1,000 calls/s, CPU time of the far end per call", Duration(host),
              Duration(raw), Ratio(host / raw), "", "", std::nullopt});
}

}  // namespace bench
