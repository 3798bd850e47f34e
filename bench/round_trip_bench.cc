// Parameter growth (calls with 0 to 1,000 parameters) and the cost of the session capture and
// of strict mode.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/components/bench_classes.h"
#include "bench/floor_peer.h"
#include "bench/host_session.h"
#include "bench/round_trip.h"
#include "bench/sampling.h"
#include "bench/scratch_capture.h"
#include "peer/protocol.h"
#include "values/cbor_codec.h"

namespace bench {
namespace {

using bench_component::kEchoClass;
using bench_component::kEchoMethod;

// The small call on a host started with `variable` set to `value` ("on") against a plain host
// ("off"), round trip and host CPU time per call. `check` runs after the first calls, before
// the clock. Both hosts run side by side and are measured in alternating blocks, so that the
// machine's state (see the small call) weighs on both alike.
void SwitchedHostRows(const Settings& settings, Report& report, const std::string& what,
                      const std::string& variable, const std::string& value,
                      const std::string& target, double limit, const std::function<void()>& check) {
  const values::Message params = values::Message::array({1, "abc"});
  const values::Bytes request = BenchObject::CallFrame(kEchoMethod, params);
  HostSession plain(settings.componentPath);
  HostSession switched(settings.componentPath, {{variable, value}});
  BenchObject plainEcho(plain, kEchoClass);
  BenchObject switchedEcho(switched, kEchoClass);
  plainEcho.CreateAndAccept();
  switchedEcho.CreateAndAccept();
  CheckedReply(plainEcho, request, params);
  CheckedReply(switchedEcho, request, params);
  check();

  const std::vector<Task> tasks{HostTask(switchedEcho, request), HostTask(plainEcho, request)};
  const Meter meter = [&] { return CpuNanos(switched.Pid()) + CpuNanos(plain.Pid()); };
  const Metered measured = settings.quick ? InterleaveMetered(tasks, 4, 100, meter)
                                          : InterleaveMetered(tasks, 20, 1000, meter);
  const double on = Median(measured.samples[0]);
  const double off = Median(measured.samples[1]);
  report.Add({"small call, " + what + " on vs off (" + variable + "), round trip median",
              Duration(on), Duration(off) + " (" + what + " off)", Ratio(on / off), target,
              target.empty() ? "" : Verdict(on / off <= limit)});
  const double cpuOn = Median(measured.perCall[0]);
  const double cpuOff = Median(measured.perCall[1]);
  report.Add({"small call, " + what + " on vs off, host CPU time per call", Duration(cpuOn),
              Duration(cpuOff) + " (" + what + " off)", Ratio(cpuOn / cpuOff), "", ""});
}

}  // namespace

void CaptureCost(const Settings& settings, Report& report) {
  const ScratchCapture capture("extrun_bench_capture");
  const std::string& capturePath = capture.Path();
  SwitchedHostRows(settings, report, "capture", "EXTRUN_CAPTURE", capturePath, "≤ 1.1 x", 1.1, [&] {
    struct stat status {};
    if (::stat(capturePath.c_str(), &status) != 0 || status.st_size == 0) {
      throw BenchError("the capturing host wrote no capture");
    }
  });
}

void StrictCost(const Settings& settings, Report& report) {
  SwitchedHostRows(settings, report, "strict", "EXTRUN_STRICT", "1", "", 0, [] {});
}

void ParamGrowth(const Settings& settings, Report& report) {
  HostSession session(settings.componentPath);
  BenchObject object(session, bench_component::kParamsClass);
  object.CreateAndAccept();
  FloorPeer floor(settings.program);

  // Host and floor for each count, in the order of kParamCounts. The tasks refer to the
  // requests, which therefore are all in place first.
  std::vector<values::Message> paramLists;
  std::vector<values::Bytes> requests;
  for (std::size_t method = 0; method < std::size(bench_component::kParamCounts); ++method) {
    values::Message params = values::Message::array();
    for (int i = 0; i < bench_component::kParamCounts[method]; ++i) params.push_back(i);
    requests.push_back(BenchObject::CallFrame(static_cast<int>(method), params));
    paramLists.push_back(std::move(params));
  }
  std::vector<Task> tasks;
  for (std::size_t method = 0; method < requests.size(); ++method) {
    const std::size_t replySize = CheckedReply(object, requests[method], paramLists[method]).size();
    tasks.push_back(HostTask(object, requests[method]));
    tasks.push_back(
        FloorTask(floor, FloorPeer::EchoCommand(requests[method].size() - 4, replySize)));
  }
  const Meter meter = FarEndsCpu(session, floor);
  const Metered measured = settings.quick ? InterleaveMetered(tasks, 2, 20, meter)
                                          : InterleaveMetered(tasks, 40, 100, meter);

  // Per parameter from the host's CPU time: round trips carry the scheduler's noise, which is
  // larger than what 10 parameters cost.
  const double cpuBase = Median(measured.perCall[0]);
  std::vector<double> cpuPerItem;
  for (std::size_t method = 1; method < requests.size(); ++method) {
    const int count = bench_component::kParamCounts[method];
    const double host = Median(measured.samples[2 * method]);
    const double raw = Median(measured.samples[2 * method + 1]);
    const double cpu = Median(measured.perCall[2 * method]);
    cpuPerItem.push_back((cpu - cpuBase) / count);
    report.Add({"call with " + std::to_string(count) +
                    " parameters: round trip; host CPU per call; per parameter",
                Duration(host) + "; " + Duration(cpu) + "; " + Duration(cpuPerItem.back()),
                Duration(raw), Ratio(host / raw), "", ""});
  }
  // kParamCounts is 0, 1, 10, 100, 1000: per-item figures of 10 and 1000 are [1] and [3].
  report.Add(GrowthRow("host CPU per parameter, 1,000 vs 10", cpuPerItem[3], cpuPerItem[1]));
  report.Note(
      "Per parameter: (host CPU per call with n parameters - without parameters) / n. "
      "The call without parameters: round trip " +
      Duration(Median(measured.samples[0])) + " (floor " + Duration(Median(measured.samples[1])) +
      "), host CPU " + Duration(cpuBase) + ".");
}

}  // namespace bench
