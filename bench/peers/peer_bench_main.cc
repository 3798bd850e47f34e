// extrun_peer_bench: the host beside the RPC systems a user would pick instead, in one run.
//
//   extrun_peer_bench [--quick] [--markdown] [--only=small,1m,16m] [--component=PATH]
//
// The same echoes over the extrun host, Cap'n Proto RPC, gRPC, sd-bus peer to peer and JSON-RPC,
// each far end a process of its own that does nothing but echo, under three placements (all on
// one CPU, the client and the far ends on two, unpinned). The systems run in alternating blocks
// so that a drift of the machine touches all alike. Prints the round trips' medians with each
// system's ratio to the host, and the far ends' CPU time per call; --markdown adds both tables
// as Markdown. Exits 1 when an echo fails.
//
// Started as `extrun_peer_bench --serve NAME ...` the program is one of the servers.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/host_session.h"
#include "bench/peers/host_peer.h"
#include "bench/peers/server_process.h"
#include "bench/peers/systems.h"
#include "bench/peers/text_table.h"
#include "bench/placement.h"
#include "bench/process_probe.h"
#include "bench/report.h"
#include "bench/round_trip.h"
#include "bench/sampling.h"

namespace bench::peers {
namespace {

struct Settings {
  bool quick = false;
  bool markdown = false;
  std::string only;
  std::string componentPath = EXTRUN_BENCH_COMPONENT;
  std::string program;
};

// The columns, in the order of Systems::All; the first is the one the others are compared with.
const std::vector<std::string> kSystems{
    "extrun", "extrun, encoding each call", "Cap'n Proto", "gRPC", "sd-bus", "JSON-RPC"};

// One echo measured: the small call or a byte string of `bytes`.
struct Echo {
  const char* key;
  std::string name;
  std::size_t bytes;
  int rounds;
  int block;
};

std::vector<Echo> Echoes(const Settings& settings) {
  const std::size_t mebibyte = 1024 * 1024;
  std::vector<Echo> all{
      {"small", "small call [1, \"abc\"]", 0, 10, 1000},
      {"1m", SizeText(mebibyte) + " byte string", mebibyte, 10, 20},
      {"16m", SizeText(16 * mebibyte) + " byte string", 16 * mebibyte, 5, 4},
  };
  std::vector<Echo> chosen;
  for (Echo& echo : all) {
    if (!settings.only.empty() &&
        ("," + settings.only + ",").find("," + std::string(echo.key) + ",") == std::string::npos) {
      continue;
    }
    if (settings.quick) {
      echo.rounds = 2;
      echo.block = echo.bytes == 0 ? 100 : 2;
    }
    chosen.push_back(echo);
  }
  return chosen;
}

// Every system's far end, started for one trial and placed on `cpus`.
class Systems {
 public:
  Systems(const Settings& settings, const std::vector<int>& cpus)
      : host(settings.componentPath, cpus),
        plain(host, false),
        encoding(host, true),
        capnp(StartCapnp(settings.program, sockets.Path("capnp"))),
        grpc(StartGrpc(settings.program, sockets.Path("grpc"))),
        sdbus(StartSdBus(settings.program)),
        json(StartJsonRpc(settings.program, sockets.Path("json"))) {
    if (cpus.empty()) return;
    for (EchoPeer* peer : All()) PinTo(peer->Pid(), cpus);
  }

  std::vector<EchoPeer*> All() {
    return {&plain, &encoding, capnp.get(), grpc.get(), sdbus.get(), json.get()};
  }

  // The CPU time all far ends have used so far, read once none of them works any more (less
  // than 5 % of a CPU over a millisecond, or after 100 ms): while one system's block runs the
  // others idle, and what a far end still does after its last reply of a block (freeing what the
  // call left) is counted in its own block, not in the next system's.
  double SettledCpuTotal() {
    double last = CpuTotal();
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds{1});
      const double now = CpuTotal();
      if (now - last < 50e3) return now;
      last = now;
    }
    return last;
  }

 private:
  double CpuTotal() {
    std::set<pid_t> pids;
    for (EchoPeer* peer : All()) pids.insert(peer->Pid());
    double total = 0;
    for (const pid_t pid : pids) total += CpuNanos(pid);
    return total;
  }

  SocketDirectory sockets;
  HostUnderTest host;
  HostPeer plain;
  HostPeer encoding;
  std::unique_ptr<EchoPeer> capnp;
  std::unique_ptr<EchoPeer> grpc;
  std::unique_ptr<EchoPeer> sdbus;
  std::unique_ptr<EchoPeer> json;
};

// Pins every thread of this process, the clients' own included, for its life.
class ProcessPinned {
 public:
  explicit ProcessPinned(const std::vector<int>& cpus) : all(AllowedCpus()), pinned(!cpus.empty()) {
    if (pinned) PinTo(getpid(), cpus);
  }
  ~ProcessPinned() {
    if (pinned) PinTo(getpid(), all);
  }
  ProcessPinned(const ProcessPinned&) = delete;
  ProcessPinned& operator=(const ProcessPinned&) = delete;

 private:
  std::vector<int> all;
  bool pinned;
};

// Per echo and condition, per system: the trials' medians of round trip and CPU time.
struct Samples {
  std::vector<std::vector<double>> roundTrips = std::vector<std::vector<double>>(kSystems.size());
  std::vector<std::vector<double>> cpu = std::vector<std::vector<double>>(kSystems.size());
};

using Results = std::map<std::pair<std::string, std::string>, Samples>;

void RunTrial(const Settings& settings, const CpuPlacement& placement,
              const std::vector<Echo>& echoes, Results& results) {
  Systems systems(settings, placement.farEnd);
  const ProcessPinned pinned(placement.platform);
  const Meter meter = [&systems] { return systems.SettledCpuTotal(); };
  for (const Echo& echo : echoes) {
    const values::Bytes data = PatternBytes(echo.bytes);
    std::vector<Task> tasks;
    for (EchoPeer* peer : systems.All()) {
      tasks.push_back(echo.bytes == 0 ? peer->SmallEcho() : peer->BytesEcho(data));
    }
    // Each block starts warm: the host gives its large blocks back once idle, as it is while
    // the other systems' blocks run, and would fault them in again in the block's first call.
    const Metered measured = InterleaveMetered(tasks, echo.rounds, echo.block, meter, true);
    Samples& samples = results[{echo.name, placement.condition}];
    for (std::size_t s = 0; s < tasks.size(); ++s) {
      samples.roundTrips[s].push_back(Median(measured.samples[s]));
      samples.cpu[s].push_back(Median(measured.perCall[s]));
    }
  }
}

// The table of one figure: a row per echo and condition, a column per system.
TextTable Table(const std::string& figure, const std::vector<Echo>& echoes,
                const std::vector<CpuPlacement>& placements, const Results& results,
                bool roundTrips) {
  TextTable table;
  table.header.push_back(figure);
  table.header.insert(table.header.end(), kSystems.begin(), kSystems.end());
  for (const Echo& echo : echoes) {
    for (const CpuPlacement& placement : placements) {
      const Samples& samples = results.at({echo.name, placement.condition});
      const auto& trials = roundTrips ? samples.roundTrips : samples.cpu;
      std::vector<std::string> row{echo.name + ", " + placement.condition};
      const double host = Median(trials[0]);
      for (std::size_t s = 0; s < trials.size(); ++s) {
        const double median = Median(trials[s]);
        row.push_back(s == 0 ? Duration(median)
                             : Duration(median) + " (" + Ratio(median / host) + ")");
      }
      table.rows.push_back(std::move(row));
    }
  }
  return table;
}

std::string ThisProgram() {
  char path[4096];
  const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
  if (size <= 0) return {};
  return std::string(path, static_cast<std::size_t>(size));
}

int Usage() {
  std::cerr << "usage: extrun_peer_bench [--quick] [--markdown] [--only=small,1m,16m] "
               "[--component=PATH]\n";
  return 2;
}

int Serve(int argc, char** argv) {
  const std::string name = argc >= 1 ? argv[0] : "";
  if (name == "capnp" && argc == 2) return ServeCapnp(argv[1]);
  if (name == "grpc" && argc == 2) return ServeGrpc(argv[1]);
  if (name == "json" && argc == 2) return ServeJsonRpc(argv[1]);
  if (name == "sdbus" && argc == 1) return ServeSdBus();
  std::cerr << "extrun_peer_bench: no server " << name << "\n";
  return 2;
}

int Main(int argc, char** argv) {
  Settings settings;
  settings.program = ThisProgram();
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--quick") {
      settings.quick = true;
    } else if (argument == "--markdown") {
      settings.markdown = true;
    } else if (argument.rfind("--only=", 0) == 0) {
      settings.only = argument.substr(7);
    } else if (argument.rfind("--component=", 0) == 0) {
      settings.componentPath = argument.substr(12);
    } else {
      return Usage();
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<Echo> echoes = Echoes(settings);
  const std::vector<CpuPlacement> placements = CpuPlacements();
  const int trials = settings.quick ? 1 : 3;

  std::cout << "extrun peer benchmark, " << (settings.quick ? "quick" : "full") << " run, "
            << trials << " trial(s) a condition\nCPUs allowed:";
  for (const int cpu : AllowedCpus()) std::cout << " " << cpu;
  std::cout << "\n\n" << std::flush;
  Results results;
  try {
    for (const CpuPlacement& placement : placements) {
      for (int trial = 0; trial < trials; ++trial) {
        std::cerr << "running " << placement.condition << ", trial " << trial + 1 << "...\n";
        RunTrial(settings, placement, echoes, results);
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "extrun_peer_bench: " << error.what() << "\n";
    return 1;
  }
  const TextTable roundTrips =
      Table("round trip, median (ratio to extrun)", echoes, placements, results, true);
  const TextTable cpu =
      Table("far end's CPU time per call (ratio to extrun)", echoes, placements, results, false);
  PrintPlain(roundTrips, std::cout);
  std::cout << "\n";
  PrintPlain(cpu, std::cout);
  if (settings.markdown) {
    std::cout << "\n";
    PrintMarkdown(roundTrips, std::cout);
    std::cout << "\n";
    PrintMarkdown(cpu, std::cout);
  }
  return 0;
}

}  // namespace
}  // namespace bench::peers

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], bench::peers::kServeArgument) == 0) {
    return bench::peers::Serve(argc - 2, argv + 2);
  }
  return bench::peers::Main(argc, argv);
}
