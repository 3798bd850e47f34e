// The list-classes message 37 through the built extrun and the test component libraries.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/component_log.h"
#include "components/variant_component.h"
#include "host/testing/host_test_support.h"
#include "peer/platform.h"
#include "peer/unique_id.h"
#include "values/message.h"
#include "values/utf.h"

namespace host {
namespace {

using end_to_end::Describe;
using values::Message;

// The reply of a listing that could be read; a case with "result" false spells out its own
// message.
Message ClassesReply(const std::string& classes, int connType) {
  return {{"ConnType", connType}, {"classes_name", classes}, {"result", true}, {"type", 38}};
}

// Sends one request and reads one reply. An empty result, from a failed write or read, equals no
// expected message, so the comparison in the test fails.
std::optional<Message> ListClasses(peer::Platform& platform, std::int32_t addinType) {
  if (!platform.Control().WriteMessage({{"type", 37}, {"addntype", addinType}})) {
    return std::nullopt;
  }
  return platform.Control().ReadMessage();
}

struct ProbeCase {
  const char* name;
  std::string library;
  std::int32_t addinType;
  Message reply;
};

TEST(ListClassesTest, AnswersWhatTheLibrarySays) {
  const std::string kNoClassNames = EXTRUN_TEST_COMPONENT_NO_GET_CLASS_NAMES;
  // The replies follow how far the probe gets. Any add-in type but 2 returns 3 before the path is
  // looked at, a path that is empty or cannot be opened gives 0, and an opened library gives its
  // own attach type, or 3 if it exports no function for it.
  const ProbeCase kCases[] = {
      {"add-in type 1 opens nothing", EXTRUN_TEST_COMPONENT_FULL, 1, ClassesReply("", 3)},
      {"add-in type 0 opens nothing", EXTRUN_TEST_COMPONENT_FULL, 0, ClassesReply("", 3)},
      {"missing file", "/nonexistent/extrun/component.so", 2, ClassesReply("", 0)},
      {"empty path", "", 2, ClassesReply("", 0)},
      {"class list and attach type", EXTRUN_TEST_COMPONENT_FULL, 2,
       ClassesReply("Main|Callbacks|BindDepth|Members1999|Members2000|Empty", 2)},
      {"separators of the library's own", EXTRUN_TEST_COMPONENT_OWN_SEPARATORS, 2,
       ClassesReply(values::ToUtf8(testcomp::kOwnSeparatorClassNames), 2)},
      {"no GetClassNames gives the path", kNoClassNames, 2, ClassesReply(kNoClassNames, 2)},
      {"no GetAttachType gives 3", EXTRUN_TEST_COMPONENT_NO_GET_ATTACH_TYPE, 2,
       ClassesReply("Basic", 3)},
      {"a lone surrogate makes the list unreadable",
       EXTRUN_TEST_COMPONENT_LONE_SURROGATE,
       2,
       {{"ConnType", 2}, {"classes_name", ""}, {"result", false}, {"type", 38}}},
  };
  for (const ProbeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    peer::Platform platform;
    // Init succeeds for the missing and the empty path too, since its answer does not depend on
    // the library opening.
    ASSERT_TRUE(platform.Init(c.library));
    EXPECT_EQ(ListClasses(platform, c.addinType), c.reply);
    // Twice in a row the same, and the host serves on.
    EXPECT_EQ(ListClasses(platform, c.addinType), c.reply);
    EXPECT_EQ(Describe(platform.Quit()), "exited with status 0");
    // Removed after Quit, when the host has ended and writes no more lines.
    end_to_end::RemoveTraceFilesOf(platform.Host().Pid());
  }
}

// A library that notes its loading and unloading in a file of the test.
class ProbeMarkTest : public ::testing::Test {
 protected:
  // The pid is read first because the platform that knows it is gone after reset(). Removing a
  // file that a test never made just fails, and that result is ignored.
  void TearDown() override {
    if (platform) {
      const pid_t pid = platform->Host().Pid();
      platform.reset();
      end_to_end::RemoveTraceFilesOf(pid);
    }
    std::remove(markPath.c_str());
    std::remove(libraryCopy.c_str());
  }

  // The fixture keeps the platform, so the reference is good until TearDown or another StartHost.
  peer::Platform& StartHost() {
    peer::PlatformOptions options;
    options.launch.environment = {{"EXTRUN_PROBE_MARK", markPath}};
    platform = std::make_unique<peer::Platform>(std::move(options));
    return *platform;
  }

  std::vector<std::string> Marks() const { return testcomp::ReadLogFile(markPath); }

  // Declared before the two paths, which are built from it: members are initialised in the order
  // of declaration.
  const std::string suffix = std::to_string(peer::UniqueId());
  const std::string markPath = "/tmp/extrun_probe_mark." + suffix;
  const std::string libraryCopy = "/tmp/extrun_probe_library." + suffix + ".so";
  std::unique_ptr<peer::Platform> platform;
};

// With no other reference, the probe's own handle is the last one. It closes when
// ProbeComponentLibrary returns, before the handler writes the reply, so both marks are there once
// ListClasses has returned.
TEST_F(ProbeMarkTest, LibraryHeldByNobodyIsUnloadedBeforeTheReply) {
  peer::Platform& host = StartHost();
  // The control loop's own load fails: the library appears only afterwards.
  ASSERT_TRUE(host.Init(libraryCopy));
  std::filesystem::copy_file(EXTRUN_HOST_PROBE_MARK_LIBRARY, libraryCopy);
  EXPECT_EQ(ListClasses(host, 2), ClassesReply("Marked", 2));
  EXPECT_EQ(Marks(), (std::vector<std::string>{"loaded", "unloaded"}));
  // Nothing was kept from the first listing, so this one loads and unloads again: four marks in
  // all.
  EXPECT_EQ(ListClasses(host, 2), ClassesReply("Marked", 2));
  EXPECT_EQ(Marks(), (std::vector<std::string>{"loaded", "unloaded", "loaded", "unloaded"}));
}

TEST_F(ProbeMarkTest, LibraryHeldByTheControlLoopStaysLoaded) {
  peer::Platform& host = StartHost();
  ASSERT_TRUE(host.Init(EXTRUN_HOST_PROBE_MARK_LIBRARY));
  EXPECT_EQ(ListClasses(host, 2), ClassesReply("Marked", 2));
  // Listing only raises the library's count from 1 to 2 and back, so it is neither loaded again
  // nor unloaded.
  EXPECT_EQ(Marks(), std::vector<std::string>{"loaded"});
}

}  // namespace
}  // namespace host
