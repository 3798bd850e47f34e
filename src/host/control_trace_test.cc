/*
 * Checks how trace names are formed inside a directory and which directories are accepted at all.
 * The second test is a table: each row builds its directory under one shared temporary base, and
 * the loop puts the resulting path to both TraceDirectoryAcceptable and ControlTraceName, which
 * have to agree. The cases run on the real file system, so some results depend on modes, links and
 * ownership set here.
 */
#include "host/control_trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "host/testing/host_test_support.h"

namespace host {
namespace {

using end_to_end::TraceDirectory;

TEST(ControlTraceTest, TraceDirectoryGivesTheMarkersBaseNameInsideIt) {
  TraceDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const std::string expected = directory.Path() + "/extrun.txt.4242";
  EXPECT_EQ(ControlTraceName(4242, directory.Path().c_str()), expected);
  EXPECT_EQ(ControlTraceName(4242, (directory.Path() + "/").c_str()), expected);
}

// A directory that another user could change, on the way or at the end, would let that user
// choose where the traces land.
TEST(ControlTraceTest, OnlyADirectoryOfThisUserThatOthersCannotWriteIsAccepted) {
  TraceDirectory directory;
  const std::string base = directory.Path();
  ASSERT_FALSE(base.empty());
  const struct {
    const char* name;
    // Prepares the case under `base` and returns the directory to check.
    std::function<std::string()> prepare;
    bool accepted;
    // Set for a case that only root can prepare; other users skip it without a failure.
    bool needsRoot = false;
  } kCases[] = {
      {"private directory", [&] { return base; }, true},
      {"readable by all",
       [&] {
         // The mode that create_directory gives depends on the umask, so chmod sets the exact one
         // the case is about.
         std::filesystem::create_directory(base + "/readable");
         ::chmod((base + "/readable").c_str(), 0755);
         return base + "/readable";
       },
       true},
      {"private directory named with a trailing slash and a dot", [&] { return base + "/./"; },
       true},
      {"writable by the group",
       [&] {
         std::filesystem::create_directory(base + "/shared");
         ::chmod((base + "/shared").c_str(), 0775);
         return base + "/shared";
       },
       false},
      {"symbolic link to a private directory",
       [&] {
         // The target is the base itself, which the first case accepts, so a refusal here can only
         // come from the link.
         std::filesystem::create_directory_symlink(base, base + "/link");
         return base + "/link";
       },
       false},
      {"below a symbolic link to a private directory",
       [&] {
         // The path becomes base/up/inner, where "up" leads back to the base. Its last part is a
         // real directory, so this shows that links in the middle of a path count too.
         std::filesystem::create_directory(base + "/inner");
         std::filesystem::create_directory_symlink(base, base + "/up");
         return base + "/up/inner";
       },
       false},
      {"below a directory that others can write",
       [&] {
         // Only the parent is opened to others and "mine" keeps the mode it was created with, so
         // checking the last directory alone would miss this.
         std::filesystem::create_directory(base + "/public");
         std::filesystem::create_directory(base + "/public/mine");
         ::chmod((base + "/public").c_str(), 0777);
         return base + "/public/mine";
       },
       false},
      {"sticky and writable by others",
       [&] {
         // The sticky bit keeps others from removing or renaming entries that are not theirs, but
         // they can still create new ones, so it does not make the directory acceptable.
         std::filesystem::create_directory(base + "/sticky");
         ::chmod((base + "/sticky").c_str(), 01777);
         return base + "/sticky";
       },
       false},
      {"going up through ..",
       [&] { return base + "/../" + std::filesystem::path(base).filename().string(); }, false},
      {"empty path", [] { return std::string(); }, false},
      {"missing", [&] { return base + "/missing"; }, false},
      {"regular file",
       [&] {
         // The temporary stream is closed at the end of this statement, so the file exists before
         // its path is returned.
         std::ofstream(base + "/file") << "x";
         return base + "/file";
       },
       false},
      {"writable by others",
       [&] {
         std::filesystem::create_directory(base + "/open");
         ::chmod((base + "/open").c_str(), 0777);
         return base + "/open";
       },
       false},
      {"owned by another user",
       [&] {
         std::filesystem::create_directory(base + "/foreign");
         EXPECT_EQ(::chown((base + "/foreign").c_str(), 65534, 65534), 0);
         return base + "/foreign";
       },
       false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;
    // Runs after the skip, so that chown is not tried without root. The cases share the base, so
    // each one needs entry names of its own.
    const std::string path = c.prepare();
    EXPECT_EQ(TraceDirectoryAcceptable(path), c.accepted);
    // An accepted directory must give a name and a refused one the empty string.
    EXPECT_EQ(ControlTraceName(7, path.c_str()).empty(), !c.accepted);
  }
}

}  // namespace
}  // namespace host
