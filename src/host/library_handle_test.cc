#include "host/library_handle.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "host/control_loop_state.h"
#include "transport/msg_read_writer.h"

namespace host {
namespace {

constexpr char kProbePath[] = EXTRUN_PROBE_A_PATH;

// The probe's value while it is loaded, without keeping it loaded; -1 when it is not loaded.
int ProbeValue() {
  // RTLD_NOLOAD finds the library only if it is already loaded, yet still takes a reference, which
  // the dlclose below must return.
  void* handle = dlopen(kProbePath, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return -1;
  const int value = *static_cast<int*>(dlsym(handle, "reloadProbeValue"));
  dlclose(handle);
  return value;
}

void SetProbeValue(int value) {
  void* handle = dlopen(kProbePath, RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  *static_cast<int*>(dlsym(handle, "reloadProbeValue")) = value;
  dlclose(handle);
}

TEST(LibraryHandleTest, KeepsTheLibraryLoadedWhileHeld) {
  // The probe must start unloaded, or the later -1 would prove nothing.
  ASSERT_EQ(ProbeValue(), -1);
  {
    LibraryHandle handle{std::string(kProbePath)};
    EXPECT_TRUE(handle);
    EXPECT_EQ(ProbeValue(), 0);
  }
  EXPECT_EQ(ProbeValue(), -1);
}

TEST(LibraryHandleTest, ReplacingWithTheSamePathNeverUnloads) {
  LibraryHandle held{std::string(kProbePath)};
  SetProbeValue(42);
  // The temporary opens the probe before the assignment closes the old handle.
  held = LibraryHandle(kProbePath);
  EXPECT_EQ(ProbeValue(), 42) << "the library was unloaded and loaded again";
  held = LibraryHandle();
  EXPECT_EQ(ProbeValue(), -1);
}

TEST(LibraryHandleTest, MovedHandleClosesOnlyOnce) {
  LibraryHandle first{std::string(kProbePath)};
  {
    LibraryHandle second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
  }
  EXPECT_EQ(ProbeValue(), -1);
}

TEST(LibraryHandleTest, FailedOpenHoldsNothing) {
  LibraryHandle missing{std::string("/nonexistent/extrun/library.so")};
  EXPECT_FALSE(missing);
  LibraryHandle replaced{std::string(kProbePath)};
  // Taking over an empty handle still releases the one held before.
  replaced = std::move(missing);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(ProbeValue(), -1);
}

TEST(ReopenLibraryTest, LibraryNamedAgainStaysLoaded) {
  transport::MsgReadWriter unconnected;
  const std::string noTrace;
  const site::ObjectSettings objectSettings;
  LibraryHandle held;
  ControlLoopState state{unconnected, noTrace, objectSettings, held, kProbePath};
  ReopenLibrary(state);
  SetProbeValue(42);
  ReopenLibrary(state);
  EXPECT_EQ(ProbeValue(), 42) << "the library was unloaded and loaded again";
  state.componentPath = "/nonexistent/extrun/library.so";
  ReopenLibrary(state);
  EXPECT_FALSE(held);
  EXPECT_EQ(ProbeValue(), -1);
}

}  // namespace
}  // namespace host
