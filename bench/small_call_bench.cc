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

// How long the spinning floor's far end spins: as the host's object thread, or as a host with
// the default setting when the host's spin is off, so that the limit stays what spinning can do.
std::chrono::microseconds FloorSpin() {
  const std::chrono::microseconds spin = HostSpin();
  return spin.count() > 0 ? spin : std::chrono::microseconds{20};
}

// A placement of the processes, with what is measured there beside the host.
struct Placement {
  CpuPlacement cpus;
  // The host against the better floor: at most this.
  double target;
  // Whether a floor whose far end works 1 µs per call runs beside the others.
  bool workingFloor = false;
};

std::vector<Placement> Placements() {
  std::vector<Placement> placements;
  for (CpuPlacement& cpus : CpuPlacements()) {
    const std::string condition = cpus.condition;
    // On a shared CPU what the far end does for a request is what the host adds: a floor that
    // works a microsecond per call shows what a microsecond of the host's costs.
    if (condition == "one CPU") {
      placements.push_back({std::move(cpus), 1.05, true});
    } else {
      placements.push_back({std::move(cpus), 1.10});
    }
  }
  return placements;
}

// Medians of the round trip in nanoseconds; the working floor's is 0 when it did not run.
struct SmallCallFigures {
  double host = 0;
  // The far end blocks in its receive.
  double floor = 0;
  // The far end spins before its receive blocks, as the host does.
  double spinningFloor = 0;
  double workingFloor = 0;
  double hostCpu = 0;
  double floorCpu = 0;
  std::size_t requestSize = 0;
  std::size_t replySize = 0;

  // The better floor: what a far end that does no work reaches on this machine.
  double Limit() const { return std::min(floor, spinningFloor); }
};

SmallCallFigures MeasureSmallCall(const Settings& settings, const Placement& placement,
                                  int trials) {
  const values::Message params = values::Message::array({1, "abc"});
  const values::Bytes request = BenchObject::CallFrame(kEchoMethod, params);
  enum Sample { kHost, kFloor, kSpinningFloor, kWorkingFloor };
  std::vector<std::vector<double>> medians(4);
  std::vector<double> hostCpu;
  std::vector<double> floorCpu;
  SmallCallFigures figures;
  figures.requestSize = request.size();
  PinnedHere pinned(placement.cpus.platform);
  const auto place = [&placement](pid_t pid) {
    if (!placement.cpus.farEnd.empty()) PinTo(pid, placement.cpus.farEnd);
  };
  for (int trial = 0; trial < trials; ++trial) {
    HostSession session(settings.componentPath);
    // Before the object exists: its thread inherits the placement of the thread creating it.
    place(session.Pid());
    BenchObject echo(session, kEchoClass);
    echo.CreateAndAccept();
    figures.replySize = CheckedReply(echo, request, params).size();
    const values::Bytes command = FloorPeer::EchoCommand(request.size() - 4, figures.replySize);
    FloorPeer floor(settings.program);
    place(floor.Pid());
    FloorPeer spinning(settings.program, FloorSpin());
    place(spinning.Pid());
    std::vector<Task> tasks{HostTask(echo, request), FloorTask(floor, command),
                            FloorTask(spinning, command)};
    std::optional<FloorPeer> working;
    if (placement.workingFloor) {
      working.emplace(settings.program, std::chrono::microseconds{0}, std::chrono::microseconds{1});
      place(working->Pid());
      tasks.push_back(FloorTask(*working, command));
    }
    const Meter meter = FarEndsCpu(session, floor);
    const Metered measured = settings.quick ? InterleaveMetered(tasks, 4, 100, meter)
                                            : InterleaveMetered(tasks, 10, 1000, meter);
    for (std::size_t task = 0; task < tasks.size(); ++task) {
      medians[task].push_back(Median(measured.samples[task]));
    }
    hostCpu.push_back(Median(measured.perCall[kHost]));
    floorCpu.push_back(Median(measured.perCall[kFloor]));
  }
  figures.host = Median(medians[kHost]);
  figures.floor = Median(medians[kFloor]);
  figures.spinningFloor = Median(medians[kSpinningFloor]);
  if (!medians[kWorkingFloor].empty()) figures.workingFloor = Median(medians[kWorkingFloor]);
  figures.hostCpu = Median(hostCpu);
  figures.floorCpu = Median(floorCpu);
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
  // starts its own host and floor peers, and the trials' medians are combined by their median.
  const int trials = settings.quick ? 1 : 3;
  for (const Placement& placement : Placements()) {
    const SmallCallFigures figures = MeasureSmallCall(settings, placement, trials);
    const std::string condition = placement.cpus.condition;
    const std::string call = "small call round trip, " + condition;
    report.Add({call + ", against a floor whose far end blocks in its receive",
                Duration(figures.host), Duration(figures.floor),
                Ratio(figures.host / figures.floor), "", "", std::nullopt});
    report.Add({call + ", against a floor whose far end spins " +
                    std::to_string(FloorSpin().count()) + " µs before it blocks",
                Duration(figures.host), Duration(figures.spinningFloor),
                Ratio(figures.host / figures.spinningFloor), "", "", std::nullopt});
    // The limit: whichever of the two floors is faster under this placement.
    const double limit = figures.Limit();
    const double ratio = figures.host / limit;
    const char* better = limit == figures.floor ? "blocking" : "spinning";
    report.Add({call + ", against the limit (the " + std::string(better) + " floor; " +
                    Sizes(figures.requestSize, figures.replySize) + ")",
                Duration(figures.host), Duration(limit), Ratio(ratio),
                "≤ " + Fixed(placement.target, 3) + " x", Verdict(ratio <= placement.target),
                Figure{"small call", figures.requestSize, condition, figures.host, limit}});
    report.Add({"small call, " + condition + ", CPU time of the far end per call",
                Duration(figures.hostCpu), Duration(figures.floorCpu),
                Ratio(figures.hostCpu / figures.floorCpu), "", "", std::nullopt});
    if (figures.workingFloor > 0) {
      // In the host's column: the working floor, against the blocking one.
      report.Add({call + ", a floor whose far end works 1 µs per call, against the blocking floor",
                  Duration(figures.workingFloor), Duration(figures.floor),
                  Ratio(figures.workingFloor / figures.floor), "", "", std::nullopt});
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
