// extrun_bench: the host against the floor, printed as one Markdown table.
//
//   extrun_bench [--quick] [--only=NAME,...] [--component=PATH] [--plot=FILE]
//
// NAME is one of small, busy, rate, capture, large, memory, create, many, events, params, members.
// The host started is
// $EXTRUN_HOST when set, otherwise the extrun of this build; the floor's far end is this program,
// or $EXTRUN_BENCH_SELF when set (a script that runs it under an emulator). Exits 1 when a part
// could not run to its end (a reply missing, an event lost); a figure that misses its target
// does not fail. The plot of the round trips goes to FILE (default extrun_bench.svg in the
// working directory; --plot= writes none).
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/floor_peer.h"
#include "bench/plot.h"
#include "peer/host_process.h"

namespace bench {
namespace {

struct Part {
  const char* name;
  const char* title;
  void (*run)(const Settings&, Report&);
};

constexpr Part kParts[] = {
    {"small", "small call", SmallCall},
    {"busy", "small call beside a CPU-bound process", BusyCpu},
    {"rate", "call rate", CallRate},
    {"capture", "session capture", CaptureCost},
    {"strict", "strict mode", StrictCost},
    {"large", "large payload", LargePayload},
    {"memory", "large messages in memory", LargeMemory},
    {"create", "object creation", ObjectCreation},
    {"many", "many objects", ManyObjects},
    {"events", "events", Events},
    {"params", "parameter growth", ParamGrowth},
    {"members", "member growth", MemberGrowth},
    {"absent", "wait on an absent listener", AbsentListener},
};

// 1,000 objects hold four descriptors each on this side.
void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

std::string ThisProgram() {
  const char* chosen = std::getenv("EXTRUN_BENCH_SELF");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  char path[4096];
  const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
  if (size <= 0) return {};
  return std::string(path, static_cast<std::size_t>(size));
}

std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  for (const char* key : {"model name", "Model", "Hardware", "CPU part"}) {
    cpuinfo.clear();
    cpuinfo.seekg(0);
    while (std::getline(cpuinfo, line)) {
      if (line.rfind(key, 0) != 0) continue;
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
    }
  }
  return "unknown";
}

// The machine's CPU time so far, from the first line of /proc/stat: all of it and the idle part.
struct CpuTimes {
  double total = 0;
  double idle = 0;
};

CpuTimes ReadCpuTimes() {
  std::ifstream stat("/proc/stat");
  std::string label;
  stat >> label;
  CpuTimes times;
  double value = 0;
  for (int field = 0; field < 10 && stat >> value; ++field) {
    times.total += value;
    // The fourth and fifth fields are idle and waiting for I/O.
    if (field == 3 || field == 4) times.idle += value;
  }
  return times;
}

bool Selected(const std::string& only, const char* name) {
  if (only.empty()) return true;
  return ("," + only + ",").find("," + std::string(name) + ",") != std::string::npos;
}

// The plot beside the table; a run without figures has none, and a file that cannot be written
// is reported without failing the run.
void WritePlot(const Report& report, const std::string& path) {
  const std::string svg = PlotSvg(report.Rows());
  if (svg.empty()) {
    std::cout << "\nNo plot: no row of this run has host and floor timings.\n";
    return;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << svg;
  file.close();
  if (!file) {
    std::cerr << "extrun_bench: cannot write the plot to " << path << "\n";
    return;
  }
  std::cout << "\nPlot: " << path << "\n";
}

int Usage() {
  std::cerr << "usage: extrun_bench [--quick] [--only=NAME,...] [--component=PATH] "
               "[--plot=FILE]\n  NAME:";
  for (const Part& part : kParts) std::cerr << " " << part.name;
  std::cerr << "\n";
  return 2;
}

int Main(int argc, char** argv) {
  Settings settings;
  settings.componentPath = EXTRUN_BENCH_COMPONENT;
  settings.program = ThisProgram();
  std::string only;
  std::string plotPath = "extrun_bench.svg";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--quick") {
      settings.quick = true;
    } else if (argument.rfind("--only=", 0) == 0) {
      only = argument.substr(7);
    } else if (argument.rfind("--component=", 0) == 0) {
      settings.componentPath = argument.substr(12);
    } else if (argument.rfind("--plot=", 0) == 0) {
      plotPath = argument.substr(7);
    } else {
      return Usage();
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  RaiseOpenFileLimit();

  std::cout << "extrun benchmark, " << (settings.quick ? "quick" : "full") << " run\n"
            << "machine: " << std::thread::hardware_concurrency() << " CPUs, " << CpuModel()
            << "\nhost: " << peer::DefaultHostProgram() << "\ncomponent: " << settings.componentPath
            << "\n\n"
            << std::flush;
  Report report;
  const CpuTimes start = ReadCpuTimes();
  for (const Part& part : kParts) {
    if (!Selected(only, part.name)) continue;
    std::cerr << "running " << part.title << "...\n";
    try {
      part.run(settings, report);
    } catch (const std::exception& error) {
      report.AddFailure(part.title, error.what());
    }
  }
  const CpuTimes end = ReadCpuTimes();
  if (end.total > start.total) {
    report.Note("The machine's CPUs were idle " +
                Fixed(100 * (end.idle - start.idle) / (end.total - start.total), 2) +
                " % of the run's time; a busy machine slows thread starts and wake-ups.");
  }
  report.Print(std::cout);
  if (!plotPath.empty()) WritePlot(report, plotPath);
  return report.Failed() ? 1 : 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], bench::kFloorPeerArgument) == 0) {
    return bench::RunFloorPeer(argc - 2, argv + 2);
  }
  if (argc >= 2 && std::strcmp(argv[1], bench::kBareChurnArgument) == 0) {
    return bench::RunBareChurn(argc - 2, argv + 2);
  }
  return bench::Main(argc, argv);
}
