#include "transport/reply_spin.h"

#include <gtest/gtest.h>

#include <string>

namespace transport {
namespace {

// Drives an advisor through `found` (one entry per read: what a spin would find) and answers
// which reads it let spin, as a text of 's' (spun) and '.' (not).
std::string Spins(const std::string& found) {
  SpinAdvisor advisor;
  std::string spun;
  for (const char f : found) {
    if (advisor.ShouldSpin()) {
      advisor.Spun(f == '+');
      spun += 's';
    } else {
      spun += '.';
    }
  }
  return spun;
}

TEST(SpinAdvisorTest, SpinsOnlyWhileSpinningFindsMessages) {
  struct Case {
    const char* name;
    std::string found;
    std::string spun;
  };
  const std::string misses(8, '-');
  const std::string resting = std::string(15, '.') + "s";
  const Case cases[] = {
      {"every spin finds its message", std::string(40, '+'), std::string(40, 's')},
      {"seven misses in a row are not enough", "-------+-------+", std::string(16, 's')},
      {"eight misses, then one probe in sixteen", misses + std::string(32, '-'),
       std::string(8, 's') + resting + resting},
      {"a probe that finds its message ends the rest", misses + std::string(15, '-') + "+" + "++",
       std::string(8, 's') + resting + "ss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Spins(c.found), c.spun);
  }
}

}  // namespace
}  // namespace transport
