// Timing and statistics of the benchmark.
#ifndef EXTRUN_BENCH_SAMPLING_H_
#define EXTRUN_BENCH_SAMPLING_H_

#include <chrono>
#include <functional>
#include <stdexcept>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// A run that cannot go on: a reply that did not come or did not hold what was sent, a process
// that did not start. The benchmark reports it and fails; a slow result is never one.
class BenchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Nanoseconds from `start` to now.
double NanosSince(Clock::time_point start);

// One measured operation: runs once and answers the nanoseconds it took, timing only its own
// part (set-up and clean-up around it stay outside). Throws BenchError on failure.
using Task = std::function<double()>;

// Reads a running total, such as the CPU time a process has used.
using Meter = std::function<double()>;

struct Metered {
  // The tasks' samples, in the tasks' order.
  std::vector<std::vector<double>> samples;
  // For each task, the meter's change across each of its blocks divided by the block's size.
  std::vector<std::vector<double>> perCall;
};

// Runs every task `rounds` times in turn, `block` samples of one before the next, so that a
// drift of the machine's speed during the run touches every task alike. One warm-up call of
// each comes first and is not kept; with `warmEachBlock`, one more starts every block, before
// the meter is read, for far ends that let go of what they keep warm while the others' blocks
// run. `meter` is read before and after every block.
Metered InterleaveMetered(const std::vector<Task>& tasks, int rounds, int block, const Meter& meter,
                          bool warmEachBlock = false);
// InterleaveMetered without a meter: the samples alone.
std::vector<std::vector<double>> Interleave(const std::vector<Task>& tasks, int rounds, int block);

double Median(std::vector<double> samples);

}  // namespace bench

#endif  // EXTRUN_BENCH_SAMPLING_H_
