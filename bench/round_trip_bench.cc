// Round trips on the object channel: the small call, the large payload and parameter growth.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/components/bench_classes.h"
#include "bench/floor_peer.h"
#include "bench/host_session.h"
#include "bench/sampling.h"
#include "peer/protocol.h"
#include "values/cbor_codec.h"

namespace bench {
namespace {

using bench_component::kEchoBinaryMethod;
using bench_component::kEchoClass;
using bench_component::kEchoMethod;

constexpr std::size_t kLargeSize = 16 * 1024 * 1024;
constexpr double kMebibyte = 1024.0 * 1024.0;

// The call's reply, checked: type 3, "result" true, and the parameters back as they went.
values::Bytes CheckedReply(HostedObject& object, const values::Bytes& request,
                           const values::Message& params) {
  values::Bytes reply;
  object.RoundTrip(request, reply);
  const values::Message message = values::DecodeCbor(reply.data(), reply.size());
  if (values::ToInt32(values::Member(message, "type")) != peer::kCallMethodReplyType ||
      !values::ToBool(values::Member(message, "result")) ||
      values::Member(message, "params") != params) {
    throw BenchError("the call was not echoed: " + values::DumpCompact(message).substr(0, 200));
  }
  return reply;
}

Task HostTask(HostedObject& object, const values::Bytes& request) {
  auto reply = std::make_shared<values::Bytes>();
  return [&object, &request, reply] {
    const Clock::time_point start = Clock::now();
    object.RoundTrip(request, *reply);
    return NanosSince(start);
  };
}

Task FloorTask(FloorPeer& floor, values::Bytes request) {
  auto reply = std::make_shared<values::Bytes>();
  return [&floor, request = std::move(request), reply] {
    const Clock::time_point start = Clock::now();
    if (!floor.Commands().Send(request) || !floor.Commands().Receive(*reply)) {
      throw BenchError("the floor peer did not answer");
    }
    return NanosSince(start);
  };
}

// The CPU time of both far ends: while a host task runs, the floor peer idles, and the other
// way round, so each task's blocks see the CPU time of its own far end.
Meter FarEndsCpu(HostSession& session, FloorPeer& floor) {
  return [&session, &floor] { return CpuNanos(session.Pid()) + CpuNanos(floor.Pid()); };
}

std::string Sizes(std::size_t requestFrame, std::size_t replyBody) {
  return std::to_string(requestFrame) + " B out, " + std::to_string(replyBody + 4) + " B back";
}

}  // namespace

void SmallCall(const Settings& settings, Report& report) {
  // The scheduler places a new pair of processes well or badly for a whole run, so every trial
  // starts its own host and floor peer, and the trials' medians are combined by their median.
  const int trials = settings.quick ? 1 : 5;
  const values::Message params = values::Message::array({1, "abc"});
  const values::Bytes request = HostedObject::CallFrame(kEchoMethod, params);
  std::vector<double> hostMedians;
  std::vector<double> floorMedians;
  std::vector<double> hostCpu;
  std::vector<double> floorCpu;
  std::size_t replySize = 0;
  for (int trial = 0; trial < trials; ++trial) {
    HostSession session(settings.componentPath);
    HostedObject echo(session, kEchoClass);
    echo.CreateAndAccept();
    replySize = CheckedReply(echo, request, params).size();
    FloorPeer floor(settings.program);
    const std::vector<Task> tasks{
        HostTask(echo, request),
        FloorTask(floor, FloorPeer::EchoCommand(request.size() - 4, replySize)),
    };
    const Meter meter = FarEndsCpu(session, floor);
    const Metered measured = settings.quick ? InterleaveMetered(tasks, 4, 100, meter)
                                            : InterleaveMetered(tasks, 10, 1000, meter);
    hostMedians.push_back(Median(measured.samples[0]));
    floorMedians.push_back(Median(measured.samples[1]));
    hostCpu.push_back(Median(measured.perCall[0]));
    floorCpu.push_back(Median(measured.perCall[1]));
  }
  const double host = Median(hostMedians);
  const double raw = Median(floorMedians);
  report.Add({"small call round trip, median (" + Sizes(request.size(), replySize) + ")",
              Duration(host), Duration(raw), Ratio(host / raw), "≤ 1.3 x",
              Verdict(host / raw <= 1.3), Figure{"small call", request.size(), "", host, raw}});
  report.Add({"small call, CPU time of the far end per call (user and kernel)",
              Duration(Median(hostCpu)), Duration(Median(floorCpu)),
              Ratio(Median(hostCpu) / Median(floorCpu)), "", ""});
}

void CaptureCost(const Settings& settings, Report& report) {
  // Both hosts run side by side and are measured in alternating blocks, so that the machine's
  // state (see the small call) weighs on both alike.
  std::string directory = "/tmp/extrun_bench_capture.XXXXXX";
  if (::mkdtemp(directory.data()) == nullptr) throw BenchError("no directory for the capture");
  const std::string capturePath = directory + "/session.capture";
  struct Cleanup {
    const std::string& directory;
    const std::string& file;
    ~Cleanup() {
      ::unlink(file.c_str());
      ::rmdir(directory.c_str());
    }
  } cleanup{directory, capturePath};

  const values::Message params = values::Message::array({1, "abc"});
  const values::Bytes request = HostedObject::CallFrame(kEchoMethod, params);
  HostSession plain(settings.componentPath);
  HostSession captured(settings.componentPath, {{"EXTRUN_CAPTURE", capturePath}});
  HostedObject plainEcho(plain, kEchoClass);
  HostedObject capturedEcho(captured, kEchoClass);
  plainEcho.CreateAndAccept();
  capturedEcho.CreateAndAccept();
  CheckedReply(plainEcho, request, params);
  CheckedReply(capturedEcho, request, params);
  struct stat status {};
  if (::stat(capturePath.c_str(), &status) != 0 || status.st_size == 0) {
    throw BenchError("the capturing host wrote no capture");
  }

  const std::vector<Task> tasks{HostTask(capturedEcho, request), HostTask(plainEcho, request)};
  const Meter meter = [&] { return CpuNanos(captured.Pid()) + CpuNanos(plain.Pid()); };
  const Metered measured = settings.quick ? InterleaveMetered(tasks, 4, 100, meter)
                                          : InterleaveMetered(tasks, 20, 1000, meter);
  const double on = Median(measured.samples[0]);
  const double off = Median(measured.samples[1]);
  report.Add({"small call, capture on vs off (EXTRUN_CAPTURE), round trip median", Duration(on),
              Duration(off) + " (capture off)", Ratio(on / off), "≤ 1.1 x",
              Verdict(on / off <= 1.1)});
  const double cpuOn = Median(measured.perCall[0]);
  const double cpuOff = Median(measured.perCall[1]);
  report.Add({"small call, capture on vs off, host CPU time per call", Duration(cpuOn),
              Duration(cpuOff) + " (capture off)", Ratio(cpuOn / cpuOff), "", ""});
}

void LargePayload(const Settings& settings, Report& report) {
  HostSession session(settings.componentPath);
  HostedObject echo(session, kEchoClass);
  echo.CreateAndAccept();
  values::Bytes payload(kLargeSize);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  // The platform's form of a binary value, which the host hands back in the same form.
  const values::Message params =
      values::Message::array({values::Message{{"binary", values::ByteString(std::move(payload))}}});
  const values::Bytes request = HostedObject::CallFrame(kEchoBinaryMethod, params);
  const std::size_t replySize = CheckedReply(echo, request, params).size();

  FloorPeer floor(settings.program);
  const std::vector<Task> tasks{
      HostTask(echo, request),
      FloorTask(floor, FloorPeer::EchoCommand(request.size() - 4, replySize)),
  };
  const auto samples = settings.quick ? Interleave(tasks, 2, 1) : Interleave(tasks, 15, 2);
  const double bytes = static_cast<double>(request.size() + replySize + 4);
  const double host = bytes / kMebibyte / (Median(samples[0]) / 1e9);
  const double raw = bytes / kMebibyte / (Median(samples[1]) / 1e9);
  report.Add(
      {"16 MiB byte string echoed, throughput (" + Duration(Median(samples[0])) + " vs " +
           Duration(Median(samples[1])) + " a round trip)",
       Fixed(host) + " MiB/s", Fixed(raw) + " MiB/s", Ratio(host / raw), "≥ 0.5 x",
       Verdict(host / raw >= 0.5),
       Figure{"byte string echoed", kLargeSize, "", Median(samples[0]), Median(samples[1])}});
}

void ParamGrowth(const Settings& settings, Report& report) {
  HostSession session(settings.componentPath);
  HostedObject object(session, bench_component::kParamsClass);
  object.CreateAndAccept();
  FloorPeer floor(settings.program);

  // Host and floor for each count, in the order of kParamCounts. The tasks refer to the
  // requests, which therefore are all in place first.
  std::vector<values::Message> paramLists;
  std::vector<values::Bytes> requests;
  for (std::size_t method = 0; method < std::size(bench_component::kParamCounts); ++method) {
    values::Message params = values::Message::array();
    for (int i = 0; i < bench_component::kParamCounts[method]; ++i) params.push_back(i);
    requests.push_back(HostedObject::CallFrame(static_cast<int>(method), params));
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
