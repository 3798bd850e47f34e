// A component that crashes inside a method takes the host down by that very signal, and the
// platform sees every channel of the host close.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "fault_test_support.h"
#include "host/testing/host_test_support.h"

namespace reliability {
namespace {

using host::end_to_end::Describe;
using namespace testcomp;

struct Crash {
  const char* logLine;
  int method;
  int signal;
};

TEST(ComponentCrashTest, HostEndsByTheSignalAndEveryChannelCloses) {
  NoCoreFiles();
  const std::vector<Crash> crashes = {
      {"Crash", main_class::kCrash, SIGSEGV},
      {"Abort", main_class::kAbort, SIGABRT},
  };
  for (const Crash& crash : crashes) {
    SCOPED_TRACE(crash.logLine);
    HostedObjectPlatform host(kFullComponent);
    // Beside the crashing object: one in the middle of a call and one idle with a callback
    // channel.
    peer::ObjectPeer crashing = host.Create("Main");
    peer::ObjectPeer blocked = host.Create("Main");
    peer::ObjectPeer idle = host.Create("Callbacks");
    for (peer::ObjectPeer* object : {&crashing, &blocked, &idle}) {
      ASSERT_TRUE(object->description);
      ASSERT_TRUE(object->callbackConn);
    }
    ASSERT_TRUE(blocked.objectConn->WriteMessage(BlockingCall()));
    ASSERT_TRUE(host.WaitForLogLines("Block start", 1));

    ASSERT_TRUE(crashing.objectConn->WriteMessage(Call(crash.method)));
    EXPECT_EQ(Describe(host.Platform().Host().Wait(kEndDeadline)),
              "killed by signal " + std::to_string(crash.signal));
    EXPECT_TRUE(host.Control().WaitClosed(kEndDeadline));
    for (peer::ObjectPeer* object : {&crashing, &blocked, &idle}) {
      EXPECT_TRUE(object->objectConn->WaitClosed(kEndDeadline));
      EXPECT_TRUE(object->callbackConn->WaitClosed(kEndDeadline));
      // The host sent nothing on its way down.
      EXPECT_TRUE(object->objectConn->ExpectNoFrame(peer::Duration::zero()));
    }
    EXPECT_EQ(host.CountLogLines(crash.logLine), 1u);
  }
}

}  // namespace
}  // namespace reliability
