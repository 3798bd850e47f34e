/*
 * Times tasks in alternating blocks and reduces the samples to medians. Each task reports its own
 * nanoseconds, while the meter is read around whole blocks and yields one average per block.
 */
#include "bench/sampling.h"

#include <algorithm>

namespace bench {

double NanosSince(Clock::time_point start) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

Metered InterleaveMetered(const std::vector<Task>& tasks, int rounds, int block, const Meter& meter,
                          bool warmEachBlock) {
  for (const Task& task : tasks) task();
  Metered result;
  result.samples.resize(tasks.size());
  result.perCall.resize(tasks.size());
  for (auto& taskSamples : result.samples) {
    // Reserving up front keeps vector growth out of the metered blocks.
    taskSamples.reserve(static_cast<std::size_t>(rounds * block));
  }
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t t = 0; t < tasks.size(); ++t) {
      if (warmEachBlock) tasks[t]();
      const double before = meter();
      for (int i = 0; i < block; ++i) result.samples[t].push_back(tasks[t]());
      // With a block of 100, a meter that rises by 5000 gives 50 per call.
      result.perCall[t].push_back((meter() - before) / block);
    }
  }
  return result;
}

std::vector<std::vector<double>> Interleave(const std::vector<Task>& tasks, int rounds, int block) {
  return InterleaveMetered(tasks, rounds, block, [] { return 0.0; }).samples;
}

double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  const std::size_t middle = samples.size() / 2;
  // Reorders the samples, which is why they are taken by value.
  std::nth_element(samples.begin(), samples.begin() + middle, samples.end());
  if (samples.size() % 2 == 1) return samples[middle];
  const double upper = samples[middle];
  // Everything before `middle` is now no larger than `upper`, so its maximum is the lower middle
  // value: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
  const double lower = *std::max_element(samples.begin(), samples.begin() + middle);
  return (lower + upper) / 2;
}

}  // namespace bench
