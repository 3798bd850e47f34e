// Where the platform (this program) and the far ends it measures may run: all on one CPU, on two
// CPUs, or anywhere, chosen from the CPUs this program was allowed.
#ifndef EXTRUN_BENCH_PLACEMENT_H_
#define EXTRUN_BENCH_PLACEMENT_H_

#include <vector>

namespace bench {

// Empty lists mean anywhere.
struct CpuPlacement {
  // "one CPU", "two CPUs" or "unpinned".
  const char* condition;
  std::vector<int> platform;
  std::vector<int> farEnd;
};

// One CPU (both on one), two CPUs (one each) when two are allowed, and unpinned, in that order.
std::vector<CpuPlacement> CpuPlacements();

// Pins the calling thread for its life, then lets it run on all the CPUs it had again.
class PinnedHere {
 public:
  explicit PinnedHere(const std::vector<int>& cpus);
  ~PinnedHere();
  PinnedHere(const PinnedHere&) = delete;
  PinnedHere& operator=(const PinnedHere&) = delete;

 private:
  std::vector<int> all;
};

}  // namespace bench

#endif  // EXTRUN_BENCH_PLACEMENT_H_
