// The soak run: one host, many objects of the soak component, each with many calls of random
// valid parameters and component threads posting events the whole time. Every reply and every
// event is checked; the host's resident memory is sampled after the warm-up and at the end;
// then the platform closes everything and the host must end with status 0.
//
// Usage: extrun_soak [--objects N] [--calls N] [--event-threads N] [--event-pause-us N]
//                    [--empty-percent N] [--seed N] [--warm-up-percent N] [--check-memory]
// --empty-percent is the share of texts and binary values that are empty (5 by default).
// --check-memory judges the host's resident size after the warm-up; the host then runs without
// the C library's per-thread allocation caches, which would hide the trend.
// Exit status 0 when everything was accounted for (and, with --check-memory, the memory stayed
// steady after the warm-up), 1 otherwise, 2 for a bad command line.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "components/soak_component.h"
#include "host/testing/host_test_support.h"
#include "peer/platform.h"
#include "soak_object.h"

namespace reliability::soak {
namespace {

// Steady means: grown by no more than this after the warm-up, in kB and in percent of the
// size after the warm-up, whichever allows more.
constexpr long kSteadyGrowthKb = 2 * 1024;
constexpr long kSteadyGrowthPercent = 5;

constexpr peer::Duration kEndTimeout = std::chrono::seconds(30);

struct Options {
  std::uint64_t objects = 200;
  long warmUpPercent = 50;
  bool checkMemory = false;
  SoakSettings settings;
};

void Usage() {
  std::fprintf(stderr,
               "usage: extrun_soak [--objects N] [--calls N] [--event-threads N] "
               "[--event-pause-us N] [--empty-percent N] [--seed N] [--warm-up-percent N] "
               "[--check-memory]\n");
}

std::optional<std::uint64_t> Number(const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != 0) return std::nullopt;
  return value;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--check-memory") {
      options.checkMemory = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::optional<std::uint64_t> value = Number(argv[++i]);
    if (!value) return std::nullopt;
    if (name == "--objects") {
      options.objects = *value;
    } else if (name == "--calls") {
      options.settings.calls = *value;
    } else if (name == "--event-threads" && *value <= 64) {
      options.settings.eventThreads = static_cast<long>(*value);
    } else if (name == "--event-pause-us") {
      options.settings.eventPauseMicros = static_cast<long>(*value);
    } else if (name == "--empty-percent" && *value <= 100) {
      options.settings.emptyPercent = static_cast<unsigned>(*value);
    } else if (name == "--seed") {
      options.settings.seed = *value;
    } else if (name == "--warm-up-percent" && *value <= 100) {
      options.warmUpPercent = static_cast<long>(*value);
    } else {
      return std::nullopt;
    }
  }
  if (options.objects == 0) return std::nullopt;
  return options;
}

// The resident set of process `pid` in kB, from /proc/<pid>/status; -1 when unknown.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Each object has four descriptors on the platform's side while it is being created.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// The live object count of reply 36; -1 when none came.
std::int64_t Count(peer::Platform& platform) {
  if (!platform.Control().WriteMessage(values::Message{{"type", 35}})) return -1;
  const std::optional<values::Message> reply = platform.Control().ReadMessage();
  if (!reply || !reply->contains("count")) return -1;
  return reply->at("count").get<std::int64_t>();
}

bool WaitForCount(peer::Platform& platform, std::int64_t expected) {
  const auto deadline = peer::Clock::now() + kEndTimeout;
  while (Count(platform) != expected) {
    if (peer::Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

double SecondsSince(peer::Clock::time_point start) {
  return std::chrono::duration<double>(peer::Clock::now() - start).count();
}

// The host's resident size at the points the soak looks at.
struct MemoryTrend {
  long createdKb = -1;
  long warmKb = -1;
  long endKb = -1;
  long releasedKb = -1;
  // At every tenth of the calls.
  std::vector<long> tenthsKb;
};

// Creates the objects, each with its channels accepted; empty when one was not created.
std::vector<peer::ObjectPeer> CreateObjects(peer::Platform& platform, std::uint64_t count) {
  std::vector<peer::ObjectPeer> objects;
  objects.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    objects.push_back(platform.CreateObject(soakcomp::kClassName));
    peer::ObjectPeer& object = objects.back();
    if (!object.description || object.description->value("cls_id", std::uint64_t{0}) != i + 1 ||
        !object.callbackConn) {
      std::printf("soak: FAIL: object %llu not created\n", static_cast<unsigned long long>(i + 1));
      return {};
    }
    object.objectListener.Close();
    object.callbackListener.Close();
  }
  return objects;
}

// Runs the calls of every driver at once, sampling the host's memory as they go, then finishes
// every driver. `busy` is the number of requests the calls make, `warmUp` the number after
// which the warm-up is over.
void Drive(std::vector<std::unique_ptr<SoakObjectDriver>>& drivers, const SoakTally& tally,
           pid_t host, std::uint64_t busy, std::uint64_t warmUp, MemoryTrend& memory) {
  {
    std::vector<std::thread> threads;
    std::atomic<std::size_t> running{drivers.size()};
    for (auto& driver : drivers) {
      threads.emplace_back([&running, &driver] {
        driver->RunCalls();
        --running;
      });
    }
    while (running.load() != 0) {
      const std::uint64_t done = tally.requests.load();
      if (memory.warmKb < 0 && done >= warmUp) memory.warmKb = ResidentKb(host);
      while (memory.tenthsKb.size() < 9 && done >= busy * (memory.tenthsKb.size() + 1) / 10) {
        memory.tenthsKb.push_back(ResidentKb(host));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (std::thread& thread : threads) thread.join();
  }
  // Every call made, the event threads still posting: as busy as after the warm-up.
  memory.endKb = ResidentKb(host);
  if (memory.warmKb < 0) memory.warmKb = memory.endKb;
  memory.tenthsKb.push_back(memory.endKb);

  std::vector<std::thread> threads;
  for (auto& driver : drivers) threads.emplace_back([&driver] { driver->Finish(); });
  for (std::thread& thread : threads) thread.join();
}

// Prints the figures and the verdict; whether the soak passed.
bool Report(const Options& options, const SoakTally& tally, const MemoryTrend& memory,
            bool released, const peer::ExitInfo& ended, double seconds) {
  const std::uint64_t total = options.objects * (options.settings.calls + 2);
  const std::vector<std::string> failures = tally.Failures();
  for (const std::string& failure : failures) std::printf("soak: FAIL: %s\n", failure.c_str());
  if (tally.FailureCount() > failures.size()) {
    std::printf("soak: FAIL: %llu more failures\n",
                static_cast<unsigned long long>(tally.FailureCount() - failures.size()));
  }
  std::printf("soak: requests %llu of %llu sent, %llu replies exactly as expected\n",
              static_cast<unsigned long long>(tally.requests.load()),
              static_cast<unsigned long long>(total),
              static_cast<unsigned long long>(tally.replies.load()));
  std::printf("soak: events %llu posted by the component, %llu received exactly as expected\n",
              static_cast<unsigned long long>(tally.eventsPosted.load()),
              static_cast<unsigned long long>(tally.events.load()));
  const long growthKb = memory.endKb - memory.warmKb;
  std::printf(
      "soak: host VmRSS: %ld kB with the objects created, %ld kB after the warm-up "
      "(%ld%% of the calls), %ld kB at the end of the calls (%+ld kB), %ld kB with "
      "every object released\n",
      memory.createdKb, memory.warmKb, options.warmUpPercent, memory.endKb, growthKb,
      memory.releasedKb);
  std::string trend;
  for (long kb : memory.tenthsKb) trend += " " + std::to_string(kb);
  std::printf("soak: host VmRSS in kB at each tenth of the calls:%s\n", trend.c_str());
  std::printf("soak: objects released: %s; host %s\n", released ? "all" : "NOT ALL",
              host::end_to_end::Describe(ended).c_str());
  std::printf("soak: %.1f s\n", seconds);

  bool pass = tally.FailureCount() == 0 && tally.requests.load() == total &&
              tally.replies.load() == total && tally.events.load() == tally.eventsPosted.load() &&
              released && ended.exited && ended.status == 0;
  if (options.checkMemory) {
    const long allowedKb = std::max(kSteadyGrowthKb, memory.warmKb * kSteadyGrowthPercent / 100);
    const bool steady = memory.warmKb > 0 && growthKb <= allowedKb;
    std::printf("soak: memory %s after the warm-up (allowed growth %ld kB)\n",
                steady ? "steady" : "NOT STEADY", allowedKb);
    pass = pass && steady;
  }
  std::printf("soak: %s\n", pass ? "PASS" : "FAIL");
  return pass;
}

int Soak(const Options& options) {
  const SoakSettings& settings = options.settings;
  const auto started = peer::Clock::now();
  std::printf(
      "soak: %llu objects, %llu calls each, %ld event threads each (pause %ld us), "
      "seed %llu\n",
      static_cast<unsigned long long>(options.objects),
      static_cast<unsigned long long>(settings.calls), settings.eventThreads,
      settings.eventPauseMicros, static_cast<unsigned long long>(settings.seed));
  std::fflush(stdout);

  peer::PlatformOptions platformOptions;
  if (options.checkMemory) {
    // glibc's per-thread caches keep freed blocks for their thread: with a thousand threads
    // they alone grow the resident size for minutes. Without them it follows what is in use.
    platformOptions.launch.environment = {{"GLIBC_TUNABLES", "glibc.malloc.tcache_count=0"}};
  }
  peer::Platform platform(std::move(platformOptions));
  const pid_t host = platform.Host().Pid();
  const std::optional<values::Message> init = platform.Init(EXTRUN_RELIABILITY_SOAK_COMPONENT);
  if (!init || init->value("result", false) != true) {
    std::printf("soak: FAIL: init not answered\n");
    return 1;
  }
  std::vector<peer::ObjectPeer> objects = CreateObjects(platform, options.objects);
  if (objects.empty()) return 1;
  MemoryTrend memory;
  memory.createdKb = ResidentKb(host);

  SoakTally tally;
  std::vector<std::unique_ptr<SoakObjectDriver>> drivers;
  for (std::uint64_t i = 0; i < options.objects; ++i) {
    drivers.push_back(std::make_unique<SoakObjectDriver>(objects[i], i + 1, settings, tally));
  }
  // Each object's driver sends the start of the events and the calls, then the stop of the
  // events; the memory is looked at while the first two run.
  const std::uint64_t busy = options.objects * (settings.calls + 1);
  Drive(drivers, tally, host, busy, busy * static_cast<std::uint64_t>(options.warmUpPercent) / 100,
        memory);

  for (peer::ObjectPeer& object : objects) {
    object.objectConn->Close();
    object.callbackConn->Close();
  }
  const bool released = WaitForCount(platform, 0);
  memory.releasedKb = ResidentKb(host);
  platform.Control().Close();
  const peer::ExitInfo ended = platform.Host().Wait(kEndTimeout);
  // Written only while the trace marker of another test exists.
  host::end_to_end::RemoveTraceFilesOf(host);
  return Report(options, tally, memory, released, ended, SecondsSince(started)) ? 0 : 1;
}

}  // namespace
}  // namespace reliability::soak

int main(int argc, char** argv) {
  const std::optional<reliability::soak::Options> options =
      reliability::soak::ParseOptions(argc, argv);
  if (!options) {
    reliability::soak::Usage();
    return 2;
  }
  reliability::soak::RaiseDescriptorLimit();
  try {
    return reliability::soak::Soak(*options);
  } catch (const std::exception& error) {
    std::printf("soak: FAIL: %s\n", error.what());
    return 1;
  }
}
