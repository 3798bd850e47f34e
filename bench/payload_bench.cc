// Byte strings from 0 B to 64 MiB echoed, with the host's page faults per call; a component's
// own large blocks in the host and in a bare process; what large messages leave in the host's
// memory.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/components/bench_classes.h"
#include "bench/floor_peer.h"
#include "bench/host_session.h"
#include "bench/process_probe.h"
#include "bench/round_trip.h"
#include "bench/sampling.h"
#include "bench/scratch_capture.h"
#include "values/cbor_codec.h"

namespace bench {
namespace {

using bench_component::kChurnMethod;
using bench_component::kChurnSymbol;
using bench_component::kEchoBinaryMethod;
using bench_component::kEchoClass;

constexpr double kMebibyte = 1024.0 * 1024.0;

// Page faults of `pid` per call of `task`, over `calls` calls.
double FaultsPerCall(const Task& task, pid_t pid, int calls) {
  // The counter runs from the start of the process, so only the difference belongs to these calls.
  // `calls` must not be zero.
  const double before = PageFaults(pid);
  for (int i = 0; i < calls; ++i) task();
  return (PageFaults(pid) - before) / calls;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

constexpr long kChurnBytes = 4L * 1024 * 1024;

// The component's churn loop in a process of its own that only loaded the library: this
// program started again with kBareChurnArgument. Microseconds.
double BareChurn(const Settings& settings, long times) {
  const std::string command = ShellQuoted(settings.program) + " " + kBareChurnArgument + " " +
                              ShellQuoted(settings.componentPath) + " " +
                              std::to_string(kChurnBytes) + " " + std::to_string(times);
  FILE* const child = popen(command.c_str(), "r");
  if (child == nullptr) throw BenchError("cannot start " + command);
  double microseconds = -1;
  const bool read = std::fscanf(child, "%lf", &microseconds) == 1;
  if (pclose(child) != 0 || !read || microseconds < 0) {
    throw BenchError("the bare process of the churn loop failed: " + command);
  }
  return microseconds;
}

// The same loop as a method of an object in the host. Microseconds.
double HostChurn(BenchObject& object, long times) {
  const values::Message reply = object.Call(BenchObject::CallFrame(
      kChurnMethod, values::Message::array({static_cast<std::int64_t>(kChurnBytes),
                                            static_cast<std::int64_t>(times)})));
  const values::Message result = reply.value("retVal", values::Message());
  if (!result.is_number_integer() || result.get<std::int64_t>() < 0) {
    throw BenchError("the churn call failed: " + values::DumpCompact(reply));
  }
  return result.get<double>();
}

// A component that takes and frees 4 MiB blocks of its own, writing each page: in the host
// against a bare process, the loop timed by the component itself.
void ComponentChurn(const Settings& settings, BenchObject& object, Report& report) {
  const long times = 1000;
  const int rounds = settings.quick ? 1 : 7;
  std::vector<double> host;
  std::vector<double> bare;
  for (int round = 0; round < rounds; ++round) {
    host.push_back(HostChurn(object, times));
    bare.push_back(BareChurn(settings, times));
  }
  const double hostMedian = Median(host) * 1e3;
  const double bareMedian = Median(bare) * 1e3;
  report.Add(
      {"a component's own 4 MiB blocks, malloc, a write to each page, free, 1,000 times: "
       "in the host vs in a bare process",
       Duration(hostMedian), Duration(bareMedian), Ratio(hostMedian / bareMedian), "≤ 1.1 x",
       Verdict(hostMedian / bareMedian <= 1.1), std::nullopt});
}

}  // namespace

int RunBareChurn(int argumentCount, char** arguments) {
  if (argumentCount != 3) return 2;
  void* const library = dlopen(arguments[0], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return 1;
  using Churn = long (*)(long, long);
  const auto churn = reinterpret_cast<Churn>(dlsym(library, kChurnSymbol));
  if (churn == nullptr) return 1;
  const long microseconds = churn(std::atol(arguments[1]), std::atol(arguments[2]));
  std::cout << microseconds << "\n";
  return microseconds < 0 ? 1 : 0;
}

void LargePayload(const Settings& settings, Report& report) {
  struct Size {
    std::size_t bytes;
    int rounds;
    int block;
  };
  // 0 B, then powers of 4 up to 64 MiB; fewer calls per block as a call grows longer.
  std::vector<Size> sizes;
  if (settings.quick) {
    sizes = {{0, 2, 20}, {64 * 1024, 2, 20}, {1024 * 1024, 2, 5}, {16 * 1024 * 1024, 2, 1}};
  } else {
    sizes.push_back({0, 10, 100});
    for (std::size_t bytes = 1; bytes <= 64 * 1024 * 1024; bytes *= 4) {
      const int block = bytes <= 64 * 1024          ? 100
                        : bytes <= 1024 * 1024      ? 20
                        : bytes <= 4 * 1024 * 1024  ? 5
                        : bytes <= 16 * 1024 * 1024 ? 2
                                                    : 1;
      sizes.push_back({bytes, bytes >= 16 * 1024 * 1024 ? 15 : 10, block});
    }
  }
  HostSession session(settings.componentPath);
  BenchObject echo(session, kEchoClass);
  echo.CreateAndAccept();
  FloorPeer floor(settings.program);
  for (const Size& size : sizes) {
    const values::Message params = BinaryParams(size.bytes);
    const values::Bytes request = BenchObject::CallFrame(kEchoBinaryMethod, params);
    const std::size_t replySize = CheckedReply(echo, request, params).size();
    const std::vector<Task> tasks{
        HostTask(echo, request),
        FloorTask(floor, FloorPeer::EchoCommand(request.size() - 4, replySize)),
    };
    const auto samples = Interleave(tasks, size.rounds, size.block);
    const double host = Median(samples[0]);
    const double raw = Median(samples[1]);
    const double bytes = static_cast<double>(request.size() + replySize + 4);
    const std::string name = SizeText(size.bytes) + " byte string echoed";
    report.Add({name + ", round trip (" + Fixed(bytes / kMebibyte / (host / 1e9)) + " vs " +
                    Fixed(bytes / kMebibyte / (raw / 1e9)) + " MiB/s)",
                Duration(host), Duration(raw), Ratio(host / raw), "≤ 1.5 x",
                Verdict(host / raw <= 1.5),
                Figure{"byte string echoed", size.bytes, "unpinned", host, raw}});
    const double faults = FaultsPerCall(tasks[0], session.Pid(), settings.quick ? 2 : 10);
    report.Add({name + ", page faults of the host per call, warm", Fixed(faults), "", "", "0",
                Verdict(faults == 0), std::nullopt});
  }
  ComponentChurn(settings, echo, report);
}

namespace {

constexpr std::size_t kLargeMessageSize = 30 * 1024 * 1024;

// Ten objects each take one 30 MiB message: the host's resident memory before, after and once
// the pool has given its blocks back.
void ObjectsMemory(const Settings& settings, Report& report) {
  constexpr std::size_t kObjects = 10;
  HostSession session(settings.componentPath);
  const values::Message params = BinaryParams(kLargeMessageSize);
  const values::Bytes request = BenchObject::CallFrame(kEchoBinaryMethod, params);
  std::vector<std::unique_ptr<BenchObject>> objects;
  for (std::size_t i = 0; i < kObjects; ++i) {
    objects.push_back(std::make_unique<BenchObject>(session, kEchoClass));
    objects.back()->CreateAndAccept();
  }
  const std::size_t before = ResidentBytes(session.Pid());
  for (auto& object : objects) CheckedReply(*object, request, params);
  const std::size_t after = ResidentBytes(session.Pid());
  // Longer than the pool keeps an idle block.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const std::size_t idle = ResidentBytes(session.Pid());
  report.Add({"10 objects each took one 30 MiB message: host VmRSS before, after, 2.5 s later",
              Fixed(static_cast<double>(before) / kMebibyte) + " → " +
                  Fixed(static_cast<double>(after) / kMebibyte) + " → " +
                  Fixed(static_cast<double>(idle) / kMebibyte) + " MiB",
              "", "", "", "", std::nullopt});
}

// The same host with the session capture on and off: three 30 MiB calls each, then the resident
// memory once the pool has given its blocks back.
void CaptureMemory(const Settings& settings, Report& report) {
  const ScratchCapture capture("extrun_bench_capture_memory");
  const std::string& capturePath = capture.Path();
  const values::Message params = BinaryParams(kLargeMessageSize);
  const values::Bytes request = BenchObject::CallFrame(kEchoBinaryMethod, params);
  std::size_t idle[2] = {0, 0};
  for (int capturing = 0; capturing < 2; ++capturing) {
    HostSession session(settings.componentPath,
                        {{"EXTRUN_CAPTURE", capturing != 0 ? std::optional<std::string>(capturePath)
                                                           : std::nullopt}});
    BenchObject echo(session, kEchoClass);
    echo.CreateAndAccept();
    for (int call = 0; call < 3; ++call) CheckedReply(echo, request, params);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    idle[capturing] = ResidentBytes(session.Pid());
  }
  struct stat status {};
  if (::stat(capturePath.c_str(), &status) != 0 ||
      static_cast<std::uint64_t>(status.st_size) < 6 * kLargeMessageSize) {
    throw BenchError("the capturing host did not capture the calls");
  }
  const double extra = (static_cast<double>(idle[1]) - static_cast<double>(idle[0])) / kMebibyte;
  report.Add({"three 30 MiB calls, capture on vs off: host VmRSS 2.5 s later",
              Fixed(static_cast<double>(idle[1]) / kMebibyte) + " MiB",
              Fixed(static_cast<double>(idle[0]) / kMebibyte) + " MiB (capture off)",
              "+" + Fixed(extra) + " MiB", "≤ +32 MiB", extra <= 32.0 ? "yes" : "no",
              std::nullopt});
}

// The host's peak memory for a frame of 10 million nulls as call parameters.
void ManyNullsMemory(const Settings& settings, Report& report) {
  // {"metNumber": 0, "params": [null x 10,000,000], "type": 2}, written by hand: the benchmark
  // itself need not hold the array as a value.
  constexpr std::uint32_t kNulls = 10'000'000;
  values::Bytes body{0xA3, 0x69, 'm',  'e', 't', 'N', 'u', 'm', 'b', 'e',
                     'r',  0x00, 0x66, 'p', 'a', 'r', 'a', 'm', 's', 0x9A};
  for (int shift = 24; shift >= 0; shift -= 8) {
    body.push_back(static_cast<std::uint8_t>(kNulls >> shift));
  }
  body.insert(body.end(), kNulls, 0xF6);
  body.insert(body.end(), {0x64, 't', 'y', 'p', 'e', 0x02});
  const values::Bytes request = Frame(body);
  HostSession session(settings.componentPath);
  BenchObject echo(session, kEchoClass);
  echo.CreateAndAccept();
  const std::size_t before = PeakResidentBytes(session.Pid());
  values::Bytes reply;
  echo.RoundTrip(request, reply);
  const std::size_t peak = PeakResidentBytes(session.Pid());
  report.Add(
      {"a frame of 10 million nulls (9.5 MiB) as call parameters: host peak VmHWM "
       "before, after",
       Fixed(static_cast<double>(before) / kMebibyte) + " → " +
           Fixed(static_cast<double>(peak) / kMebibyte) + " MiB (" +
           Fixed(static_cast<double>(peak - before) / body.size()) + " x the frame)",
       "", "", "", "", std::nullopt});
}

}  // namespace

void LargeMemory(const Settings& settings, Report& report) {
  ObjectsMemory(settings, report);
  CaptureMemory(settings, report);
  ManyNullsMemory(settings, report);
}

}  // namespace bench
