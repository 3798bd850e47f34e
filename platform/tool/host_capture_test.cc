/*
 * Checks the failure reasons by writing real capture records and reading them back through
 * HostCapture. The fixture points EXTRUN_CAPTURE at its own file, and a table of cases records one
 * event each and compares all three reasons. A separate test without the fixture covers the
 * temporary file made when the variable is unset.
 */
#include "tool/host_capture.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "transport/capture.h"

namespace tool {
namespace {

namespace writer = transport::capture;
using transport::capture_format::FieldKey;
using transport::capture_format::RecordKind;

// A capture written in this process with the host's own writer, which HostCapture finds
// through EXTRUN_CAPTURE as the tool's host would.
class HostCaptureTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes that run at the same time from sharing a file.
  HostCaptureTest()
      : path(std::filesystem::temp_directory_path() /
             ("extrun_host_capture_test." + std::to_string(::getpid()))) {
    ::setenv("EXTRUN_CAPTURE", path.c_str(), 1);
  }
  ~HostCaptureTest() override {
    // The writer is stopped before its file is removed.
    writer::StopForTesting();
    ::unsetenv("EXTRUN_CAPTURE");
    std::filesystem::remove(path);
  }

  const std::string path;
};

TEST_F(HostCaptureTest, SaysWhyTheHostFailed) {
  const struct {
    const char* name;
    // A function, so that the record is written when the loop calls it, after the writer has
    // started.
    std::function<void()> record;
    std::string load;
    std::string attach;
    std::string failure;
  } kCases[] = {
      {"a library that did not load",
       [] { writer::RecordLibraryLoad("/lib/x.so", "/lib/x.so: invalid ELF header"); },
       "/lib/x.so: invalid ELF header", "", ""},
      {"an object that did not attach",
       [] {
         writer::Record(RecordKind::kObjectAttach,
                        writer::Fields()
                            .Add(FieldKey::kObjectId, std::uint64_t{1})
                            .Add(FieldKey::kClassName, "Main")
                            .Add(FieldKey::kSucceeded, std::uint64_t{0})
                            .Add(FieldKey::kReason, "\"Initialize\" answered false"));
       },
       "", "\"Initialize\" answered false", ""},
      {"a malformed control message",
       [] {
         writer::Record(RecordKind::kControlEnd,
                        writer::Fields().Add(FieldKey::kReason, "Not an integer"));
       },
       "", "", "its control loop ended: Not an integer"},
      {"a control loop that quit",
       [] {
         writer::Record(RecordKind::kControlEnd, writer::Fields().Add(FieldKey::kReason, "quit"));
       },
       "", "", ""},
      {"a crash on the main thread",
       [] {
         // The request object stays in scope while the crash is recorded; the expected text names
         // its message 4.
         writer::ServingRequest request(4, -1);
         writer::RecordCrash(SIGSEGV);
       },
       "", "", "it crashed on the main thread while handling control message 4"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // All cases use one path and rely on each start dropping the earlier records. Otherwise the
    // case that quit would still report "Not an integer" from the case before it.
    ASSERT_TRUE(writer::Start(path));
    c.record();
    writer::StopForTesting();
    const HostCapture capture;
    EXPECT_EQ(capture.Path(), path);
    // The path came from the environment, which the host inherits, so there is no setting to pass
    // on.
    EXPECT_EQ(capture.HostSetting(), std::nullopt);
    EXPECT_EQ(capture.LoadFailure(), c.load);
    EXPECT_EQ(capture.AttachFailure("Main"), c.attach);
    EXPECT_EQ(capture.HostFailure("/lib/x.so"), c.failure);
  }
}

TEST(HostCaptureOwnFileTest, APrivateTemporaryFileIsRemovedWithIt) {
  // Needs an environment without the variable; with it, HostCapture would use the named file and
  // own nothing.
  ASSERT_EQ(std::getenv("EXTRUN_CAPTURE"), nullptr);
  std::string path;
  {
    const HostCapture capture;
    // Copied, because the path is needed after the capture is gone.
    path = capture.Path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(capture.HostSetting(), path);
    // The mask leaves the permission bits alone, which must be read and write for the owner and
    // nothing else.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A file without records gives no reason.
    EXPECT_EQ(capture.HostFailure("/lib/x.so"), "");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tool
