#include "transport/reply_spin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace transport {
namespace {

// Drives an advisor through `outcomes`, one letter per read, of what a spin would find: '+'
// the message after several yields, '1' after one yield, '0' at the first try, '-' nothing,
// 'x' nothing and a yield that took 1 ms (another thread computed on the CPU meanwhile). Reads
// come 1 ms apart. Answers which reads it let spin, as 's' (spun) and '.' (not).
std::string Spins(const std::string& outcomes) {
  using std::chrono::milliseconds;
  SpinAdvisor advisor;
  std::string spun;
  SpinAdvisor::Clock::time_point now{};
  for (const char o : outcomes) {
    if (advisor.ShouldSpin(now)) {
      SpinOutcome outcome{o != '-' && o != 'x', o == '+' ? 5u : o == '1' || o == 'x' ? 1u : 0u};
      if (o == 'x') outcome.lost = milliseconds(1);
      advisor.Spun(outcome, now + outcome.lost);
      spun += 's';
    } else {
      spun += '.';
    }
    now += milliseconds(1);
  }
  return spun;
}

TEST(SpinAdvisorTest, SpinsOnlyWhileSpinningPays) {
  struct Case {
    const char* name;
    std::string outcomes;
    std::string spun;
  };
  // `reads` reads of rest, the last of them a probe.
  const auto resting = [](std::size_t reads) { return std::string(reads - 1, '.') + "s"; };
  const std::string eightSpins(8, 's');
  constexpr std::size_t kLongest = SpinAdvisor::kLongestProbeInterval;
  static_assert(kLongest == 1024, "the doublings below end there");
  const Case cases[] = {
      {"every spin finds its message after several yields", std::string(40, '+'),
       std::string(40, 's')},
      {"seven misses in a row are not enough", "-------+-------+", std::string(16, 's')},
      {"eight misses, then probes further apart", std::string(8 + 16 + 32, '-'),
       eightSpins + resting(16) + resting(32)},
      {"the probes come no further apart than the longest interval",
       std::string(8 + 16 + 32 + 64 + 128 + 256 + 512 + 3 * kLongest, '-'),
       eightSpins + resting(16) + resting(32) + resting(64) + resting(128) + resting(256) +
           resting(512) + resting(kLongest) + resting(kLongest) + resting(kLongest)},
      {"a probe that pays ends the rest", std::string(8 + 16 + 31, '-') + "+" + "++",
       eightSpins + resting(16) + resting(32) + "ss"},
      {"after a rest ends, the first probe comes soon again",
       std::string(8 + 16 + 31, '-') + "+" + std::string(8 + 16, '-'),
       eightSpins + resting(16) + resting(32) + eightSpins + resting(16)},
      {"found after one yield does not pay", std::string(8 + 16 + 32, '1'),
       eightSpins + resting(16) + resting(32)},
      {"found at the first try says nothing", "-------" + std::string(20, '0') + "-",
       std::string(28, 's')},
      {"a yield that took too long quiets the channel for 50 times the time lost",
       "x" + std::string(50 + 3, '+'), "s" + std::string(50, '.') + "sss"},
      {"each further probe that loses time doubles the quiet",
       std::string(1 + 50 + 1 + 100 + 1, 'x'),
       "s" + std::string(50, '.') + "s" + std::string(100, '.') + "s"},
      {"a spin that loses nothing ends the quiet",
       "x" + std::string(50, '+') + "+x" + std::string(50, '+') + "+",
       "s" + std::string(50, '.') + "ss" + std::string(50, '.') + "s"},
      {"a quiet channel does not count misses: it spins again as soon as the quiet ends",
       std::string(7, '-') + "x" + std::string(50, '-') + "-",
       std::string(8, 's') + std::string(50, '.') + "s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Spins(c.outcomes), c.spun);
  }
}

}  // namespace
}  // namespace transport
