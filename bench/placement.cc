#include "bench/placement.h"

#include "bench/process_probe.h"

namespace bench {

std::vector<CpuPlacement> CpuPlacements() {
  const std::vector<int> cpus = AllowedCpus();
  std::vector<CpuPlacement> placements;
  // CPU 0 takes more of the machine's interrupts; the next ones are quieter where there are.
  if (!cpus.empty()) {
    const int first = cpus.size() > 2 ? cpus[1] : cpus[0];
    placements.push_back({"one CPU", {first}, {first}});
    if (cpus.size() >= 2) {
      const int second = cpus.size() > 2 ? cpus[2] : cpus[1];
      placements.push_back({"two CPUs", {first}, {second}});
    }
  }
  placements.push_back({"unpinned", {}, {}});
  return placements;
}

PinnedHere::PinnedHere(const std::vector<int>& cpus) : all(AllowedCpus()) {
  if (!cpus.empty()) PinTo(0, cpus);
}

PinnedHere::~PinnedHere() { PinTo(0, all); }

}  // namespace bench
