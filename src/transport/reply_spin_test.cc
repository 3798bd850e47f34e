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
  const std::string resting = std::string(15, '.') + "s";
  const Case cases[] = {
      {"every spin finds its message after several yields", std::string(40, '+'),
       std::string(40, 's')},
      {"seven misses in a row are not enough", "-------+-------+", std::string(16, 's')},
      {"eight misses, then one probe in sixteen", std::string(40, '-'),
       std::string(8, 's') + resting + resting},
      {"a probe that pays ends the rest", std::string(23, '-') + "+" + "++",
       std::string(8, 's') + resting + "ss"},
      {"found after one yield does not pay", std::string(40, '1'),
       std::string(8, 's') + resting + resting},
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
