#include "transport/reply_spin.h"

#include <gtest/gtest.h>

#include <string>

namespace transport {
namespace {

// Drives an advisor through `outcomes`, one letter per read, of what a spin would find: '+'
// the message after several yields, '1' after one yield, '0' at the first try, '-' nothing.
// Answers which reads it let spin, as 's' (spun) and '.' (not).
std::string Spins(const std::string& outcomes) {
  SpinAdvisor advisor;
  std::string spun;
  for (const char o : outcomes) {
    if (advisor.ShouldSpin()) {
      advisor.Spun({o != '-', o == '+' ? 5u : o == '1' ? 1u : 0u});
      spun += 's';
    } else {
      spun += '.';
    }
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
  const Case cases[] = {
      {"every spin finds its message after several yields", std::string(40, '+'),
       std::string(40, 's')},
      {"seven misses in a row are not enough", "-------+-------+", std::string(16, 's')},
      {"eight misses, then probes further apart", std::string(8 + 16 + 32, '-'),
       eightSpins + resting(16) + resting(32)},
      {"the probes come no further apart than the longest interval",
       std::string(8 + 16 + 32 + 64 + 64 + 64, '-'),
       eightSpins + resting(16) + resting(32) + resting(64) + resting(64) + resting(64)},
      {"a probe that pays ends the rest", std::string(8 + 16 + 31, '-') + "+" + "++",
       eightSpins + resting(16) + resting(32) + "ss"},
      {"after a rest ends, the first probe comes soon again",
       std::string(8 + 16 + 31, '-') + "+" + std::string(8 + 16, '-'),
       eightSpins + resting(16) + resting(32) + eightSpins + resting(16)},
      {"found after one yield does not pay", std::string(8 + 16 + 32, '1'),
       eightSpins + resting(16) + resting(32)},
      {"found at the first try says nothing", "-------" + std::string(20, '0') + "-",
       std::string(28, 's')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Spins(c.outcomes), c.spun);
  }
}

}  // namespace
}  // namespace transport
