/*
 * Checks that the host id and the platform values read back as last set, the latter also while a
 * reader thread races the writer.
 */
#include "transport/process_values.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace transport {
namespace {

TEST(ProcessValuesTest, HostIdKeepsWhatWasSet) {
  // The largest 64-bit value, which a narrower store would cut.
  SetHostId(18446744073709551615u);
  EXPECT_EQ(HostId(), 18446744073709551615u);
  SetHostId(7);
  EXPECT_EQ(HostId(), 7u);
}

// Readers on other threads never see the version of one init message with the type of another.
TEST(ProcessValuesTest, ReadersGetConsistentCopiesWhileTheValuesChange) {
  // Type and version change together, so a copy mixing the two fails the reader's comparison.
  const PlatformValues first{std::string(1000, 'a'), 1};
  const PlatformValues second{std::string(3000, 'b'), 2};
  SetPlatformValues(first);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const PlatformValues values = CurrentPlatformValues();
      const std::string& expected = values.appType == 1 ? first.version : second.version;
      if (values.version != expected) ++torn;
    }
  });
  // The last round, i = 19999, is odd and stores `first`, which the final checks expect.
  for (int i = 0; i < 20000; ++i) SetPlatformValues(i % 2 == 0 ? second : first);
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  const PlatformValues last = CurrentPlatformValues();
  EXPECT_EQ(last.version, first.version);
  EXPECT_EQ(last.appType, 1);
}

}  // namespace
}  // namespace transport
