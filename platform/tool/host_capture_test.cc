/*
 * Checks that HostCapture gives the right reasons for a failed host and reads only that host's
 * file. The tests play the host themselves: they write records with the transport writer in this
 * process, then let a HostCapture find the file through EXTRUN_CAPTURE. The fixture sets that
 * variable and clears it again, and a test must start the writer before recording. The cases cover
 * the kinds of failure, foreign files, reading during writing, escaping and the temporary file.
 */
#include "tool/host_capture.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
  // The process id in the name keeps test processes running at the same time apart. The variable
  // is set here because HostCapture reads it in its constructor.
  HostCaptureTest()
      : path(std::filesystem::temp_directory_path() /
             ("extrun_host_capture_test." + std::to_string(::getpid()))) {
    ::setenv("EXTRUN_CAPTURE", path.c_str(), 1);
  }
  ~HostCaptureTest() override {
    // A failed assertion can leave a test before it stops the writer, so it is stopped here before
    // the file is removed.
    writer::StopForTesting();
    ::unsetenv("EXTRUN_CAPTURE");
    std::filesystem::remove(path);
  }

  const std::string path;
};

constexpr std::uint64_t kHostId = 0x1234'5678'9ABC;

// The host start record a host writes first, for the host `hostId` in process `processId`.
void RecordHostStart(std::uint64_t hostId, std::uint64_t processId) {
  // HostCapture compares the two ids only; the version is not part of its check.
  writer::Record(RecordKind::kHostStart, writer::Fields()
                                             .Add(FieldKey::kHostId, hostId)
                                             .Add(FieldKey::kProcessId, processId)
                                             .Add(FieldKey::kVersion, "1.0"));
}

// The writer's fields take unsigned 64-bit numbers, hence the cast from pid_t.
std::uint64_t OwnProcessId() { return static_cast<std::uint64_t>(::getpid()); }

// Each case writes a host start and one event, then asks all three questions, so a reason that
// turns up under the wrong question fails as well.
TEST_F(HostCaptureTest, SaysWhyTheHostFailed) {
  const struct {
    const char* name;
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
         // The class name must be the "Main" asked for below, because attach failures are kept by
         // class.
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
         // Any reason other than "quit" or one starting with "end of channel" is reported as a
         // failure.
         writer::Record(RecordKind::kControlEnd,
                        writer::Fields().Add(FieldKey::kReason, "Not an integer"));
       },
       "", "", "its control loop ended: Not an integer"},
      {"a control loop that quit",
       [] {
         // The counterpart of the case above: a normal end must leave the failure text empty.
         writer::Record(RecordKind::kControlEnd, writer::Fields().Add(FieldKey::kReason, "quit"));
       },
       "", "", ""},
      {"a crash on the main thread",
       [] {
         // The request stays in scope while the crash is recorded, which is how the text comes to
         // name control message 4.
         writer::ServingRequest request(4, -1);
         // This only writes the crash record; no signal is raised, and the test goes on.
         writer::RecordCrash(SIGSEGV);
       },
       "", "", "it crashed on the main thread while handling control message 4"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writer::Start(path));
    RecordHostStart(kHostId, OwnProcessId());
    c.record();
    writer::StopForTesting();
    HostCapture capture;
    capture.SetHost(kHostId, ::getpid());
    EXPECT_EQ(capture.Path(), path);
    // The file was chosen by the environment, so the host inherits the setting and needs none from
    // the tool.
    EXPECT_EQ(capture.HostSetting(), std::nullopt);
    EXPECT_EQ(capture.LoadFailure(), c.load);
    EXPECT_EQ(capture.AttachFailure("Main"), c.attach);
    EXPECT_EQ(capture.HostFailure("/lib/x.so"), c.failure);
  }
}

// A capture is the host's only when it is a file of this user, not a link, that starts with the
// host's id and process id; a host that found the file held wrote the file + "." + its pid.
TEST_F(HostCaptureTest, ReadsOnlyTheCaptureOfItsOwnHost) {
  const std::string reason = "/lib/x.so: invalid ELF header";
  const std::string link = path + ".link";
  const std::string other = path + ".other";
  const std::string ofPid = path + "." + std::to_string(::getpid());
  // A host id of 0 leaves the host start out. The failed load is written in every case, so an
  // empty answer means that the file was refused, not that it held no reason.
  const auto write = [&](const std::string& file, std::uint64_t hostId, std::uint64_t pid) {
    ASSERT_TRUE(writer::Start(file));
    if (hostId != 0) RecordHostStart(hostId, pid);
    writer::RecordLibraryLoad("/lib/x.so", reason);
    writer::StopForTesting();
  };
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::string load;
    bool needsRoot = false;
  } kCases[] = {
      {"its own host's", [&] { write(path, kHostId, OwnProcessId()); }, reason},
      {"another host's", [&] { write(path, kHostId + 1, OwnProcessId()); }, ""},
      {"another process's", [&] { write(path, kHostId, OwnProcessId() + 1); }, ""},
      {"without a host start", [&] { write(path, 0, 0); }, ""},
      {"a symbolic link to its own host's",
       [&] {
         // The link's target is a valid capture of the right host, so only the link itself can be
         // the cause of the refusal.
         write(other, kHostId, OwnProcessId());
         std::filesystem::remove(path);
         std::filesystem::create_symlink(other, path);
       },
       ""},
      {"another user's",
       [&] {
         // The content is valid here too, which leaves the owner as the only ground for refusal.
         write(path, kHostId, OwnProcessId());
         EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
       },
       "", true},
      {"the file held by another host, its own host's beside it",
       [&] {
         // The plain path fails on its host id, so the search must go on to the name with the
         // process id.
         write(path, kHostId + 1, OwnProcessId());
         write(ofPid, kHostId, OwnProcessId());
       },
       reason},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Giving a file to another user takes root, so this case is passed over for other users.
    if (c.needsRoot && ::geteuid() != 0) continue;
    // Files of an earlier case must go first: one left at the path with the process id would be
    // picked up as the second candidate.
    for (const std::string& file : {path, link, other, ofPid}) std::filesystem::remove(file);
    c.prepare();
    HostCapture capture;
    capture.SetHost(kHostId, ::getpid());
    EXPECT_EQ(capture.LoadFailure(), c.load);
  }
  // The fixture removes only the plain path, so the other names are cleared here.
  for (const std::string& file : {link, other, ofPid}) std::filesystem::remove(file);
}

// The capture is read on as its host writes it: each question sees what was written before it,
// from the header alone on.
TEST_F(HostCaptureTest, ReadsOnAsItsHostWrites) {
  ASSERT_TRUE(writer::Start(path));
  HostCapture capture;
  capture.SetHost(kHostId, ::getpid());
  // No host start exists yet, so the file is not accepted. The next question must look for it
  // again instead of keeping this result.
  EXPECT_EQ(capture.LoadFailure(), "");
  RecordHostStart(kHostId, OwnProcessId());
  const auto escaped = [](const char* reason) {
    writer::Record(
        RecordKind::kComponentException,
        writer::Fields().Add(FieldKey::kObjectId, std::uint64_t{1}).Add(FieldKey::kReason, reason));
  };
  escaped("first");
  // This question finds the file and reads its first exception; the reader then stays open for the
  // questions below.
  EXPECT_EQ(capture.EscapedExceptions(1), std::vector<std::string>{"first"});
  escaped("second");
  writer::RecordLibraryLoad("/lib/x.so", "gone");
  // "first" appears once, which shows that reading resumed after it and did not start over.
  EXPECT_EQ(capture.EscapedExceptions(1), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(capture.EscapedExceptions(2), std::vector<std::string>{});
  // The load record was already consumed by the question about exceptions, so its finding must
  // have been kept.
  EXPECT_EQ(capture.LoadFailure(), "gone");
  EXPECT_FALSE(capture.Crash().has_value());
  {
    // The block ends the request's scope as soon as the crash is recorded.
    writer::ServingRequest request(4, -1);
    writer::RecordCrash(SIGSEGV);
  }
  EXPECT_TRUE(capture.Crash().has_value());
  EXPECT_EQ(capture.HostFailure("/lib/x.so"),
            "it crashed on the main thread while handling control message 4");
}

// The capture's texts are printed on one line, their control characters escaped.
TEST_F(HostCaptureTest, ReasonsHaveTheirControlCharactersEscaped) {
  ASSERT_TRUE(writer::Start(path));
  RecordHostStart(kHostId, OwnProcessId());
  // Carriage return, escape and newline could overwrite or split a terminal line. The expected
  // text has them spelled out, with the newline as a backslash and an n.
  writer::RecordLibraryLoad("/lib/x.so", "/lib/x.so\r\x1b[2K: ok\nnext");
  writer::Record(RecordKind::kControlEnd,
                 writer::Fields().Add(FieldKey::kReason, "bad\x1b]0;t\x07"));
  writer::StopForTesting();
  HostCapture capture;
  capture.SetHost(kHostId, ::getpid());
  EXPECT_EQ(capture.LoadFailure(), "/lib/x.so\\r\\x1b[2K: ok\\nnext");
  EXPECT_EQ(capture.HostFailure("/lib/x.so"), "its control loop ended: bad\\x1b]0;t\\x07");
}

// Uses no fixture, because the fixture sets EXTRUN_CAPTURE and HostCapture would then use and keep
// that file.
TEST(HostCaptureOwnFileTest, APrivateTemporaryFileIsRemovedWithIt) {
  ASSERT_EQ(std::getenv("EXTRUN_CAPTURE"), nullptr);
  std::string path;
  {
    // The inner scope runs the destructor before the last check, so the path is copied out first.
    const HostCapture capture;
    path = capture.Path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(capture.HostSetting(), path);
    // Only the owner may read and write the file, as mkstemp creates it.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // SetHost was not called, so the process id is still 0 and nothing is read.
    EXPECT_EQ(capture.HostFailure("/lib/x.so"), "");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tool
