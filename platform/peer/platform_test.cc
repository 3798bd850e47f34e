/*
 * Checks Platform from both ends: a program that never connects must raise an error, and a real
 * host must get through init, a count request and quit.
 */
#include "peer/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace peer {
namespace {

using namespace std::chrono_literals;

TEST(PlatformTest, HostThatNeverConnectsIsReportedWithItsEnd) {
  // The shell takes the control channel name as a script to run, fails to find it and exits.
  PlatformOptions options{.launch = {.program = "/bin/sh"}, .connectTimeout = 300ms};
  try {
    Platform platform(options);
    FAIL() << "no control connection expected";
  } catch (const std::runtime_error& error) {
    // This text comes from the branch for an ended host; a run into the deadline would say "still
    // running".
    EXPECT_NE(std::string(error.what()).find("exited with status"), std::string::npos)
        << error.what();
  }
}

TEST(PlatformTest, DrivesTheBuiltHost) {
  const std::string program = DefaultHostProgram();
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "no host program built";
  }
  Platform platform;
  // The library path need not exist: init is expected to succeed without it.
  EXPECT_EQ(platform.Init("/nonexistent/component.so"),
            (values::Message{{"type", 1}, {"result", true}}));
  // No object has been created yet, hence the count of 0.
  ASSERT_TRUE(platform.Control().WriteMessage(values::Message{{"type", 35}}));
  EXPECT_EQ(platform.Control().ReadMessage(),
            (values::Message{{"type", 36}, {"result", true}, {"count", 0}}));
  const ExitInfo info = platform.Quit();
  EXPECT_TRUE(info.exited);
  EXPECT_EQ(info.status, 0);
}

}  // namespace
}  // namespace peer
