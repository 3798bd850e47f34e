// A host that runs out of descriptors: the object whose channel finds none is answered as not
// created on that channel, at once, and the host serves on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "capture/capture_reader.h"
#include "host/testing/host_test_support.h"
#include "peer/host_process.h"
#include "peer/platform.h"
#include "values/message.h"

namespace reliability {
namespace {

using values::Message;

constexpr std::int32_t kNoCallbackChannelAppType = 3;
constexpr int kMostObjects = 100;
constexpr peer::Duration kPrompt = std::chrono::seconds(5);

// The built host started under the descriptor limit `limit` by a shell script of its own.
struct LimitedHost {
  explicit LimitedHost(int limit) : directory(PrivateDirectory()) {
    const std::filesystem::path script = directory / "extrun";
    std::ofstream(script) << "#!/bin/sh\nulimit -n " << limit << " || exit 9\nexec '"
                          << peer::DefaultHostProgram() << "' \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    program = script.string();
  }
  ~LimitedHost() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
  LimitedHost(const LimitedHost&) = delete;
  LimitedHost& operator=(const LimitedHost&) = delete;

  // A new directory that only this user may enter (mode 0700), for the script it runs.
  static std::filesystem::path PrivateDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "extrun_descriptor_shortage.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    return pattern;
  }

  std::filesystem::path directory;
  std::string program;
  std::string capturePath = (directory / "session.capture").string();
};

bool Attached(const peer::ObjectPeer& object) {
  return object.description && values::HasMember(*object.description, "AddnInfo");
}

// Creates objects until one is not attached, and answers that one; nullopt when all were.
std::optional<peer::ObjectPeer> CreateUntilRefused(peer::Platform& platform,
                                                   std::vector<peer::ObjectPeer>& live) {
  peer::CreateOptions options;
  options.timeout = kPrompt;
  while (live.size() < kMostObjects) {
    peer::ObjectPeer object = platform.CreateObject("CEcho", options);
    if (!Attached(object)) return object;
    live.push_back(std::move(object));
  }
  return std::nullopt;
}

// The attach records of the capture that say why an object was not created.
std::vector<std::string> AttachFailures(const std::string& capturePath) {
  std::vector<std::string> reasons;
  for (const capture::Record& record : capture::ReadCaptureFile(capturePath).records) {
    if (record.kind == capture::RecordKind::kObjectAttach &&
        record.Number(capture::FieldKey::kSucceeded) == 0u) {
      reasons.push_back(record.Text(capture::FieldKey::kReason).value_or(""));
    }
  }
  return reasons;
}

// The number of descriptors that process `pid` has open.
std::size_t OpenDescriptors(pid_t pid) { return host::end_to_end::OpenFilesOf(pid).size(); }

std::int64_t LiveObjects(peer::Platform& platform) {
  if (!platform.Control().WriteMessage(Message{{"type", 35}})) return -1;
  const std::optional<Message> reply = platform.Control().ReadMessage();
  return reply ? values::ToInt64(values::Member(*reply, "count")) : -1;
}

// The shortage with tracing off and on. A traced object's trace takes a descriptor of its own,
// so that the shortage comes either as its trace is opened or as its socket is made, by the
// parity of the limit; the second connect of a refused object must not take a descriptor for a
// new trace either way.
TEST(DescriptorShortageTest, ObjectWithoutADescriptorIsAnsweredAsNotCreated) {
  struct Case {
    bool traced;
    int limit;
  };
  for (const Case c : {Case{false, 24}, Case{true, 24}, Case{true, 25}}) {
    SCOPED_TRACE(std::string(c.traced ? "traced" : "not traced") + ", at most " +
                 std::to_string(c.limit) + " descriptors");
    LimitedHost limited(c.limit);
    host::end_to_end::TraceDirectory traces;
    peer::PlatformOptions options;
    options.launch.program = limited.program;
    options.launch.environment = {{"EXTRUN_CAPTURE", limited.capturePath},
                                  {"EXTRUN_TRACE_DIR", c.traced ? traces.Path() : std::string()}};
    std::optional<peer::Platform> platform(std::in_place, std::move(options));
    ASSERT_TRUE(platform->Init(EXTRUN_TEST_COMPONENT_C_ECHO, kNoCallbackChannelAppType));

    std::vector<peer::ObjectPeer> live;
    // Twice: the descriptor lent for the answer is taken back for the next shortage.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE("shortage " + std::to_string(round + 1));
      std::optional<peer::ObjectPeer> shortage = CreateUntilRefused(*platform, live);
      ASSERT_TRUE(shortage) << "every one of " << kMostObjects << " objects was created";
      peer::ObjectPeer& refused = *shortage;
      ASSERT_TRUE(refused.objectConn) << "the host never connected the object channel";
      ASSERT_TRUE(refused.description) << "no answer on the object channel";
      EXPECT_EQ(*refused.description, Message({{"retVal", false}, {"type", 5}}));
      EXPECT_EQ(refused.objectConn->ReadMessage(kPrompt), std::nullopt) << "the channel stays open";
      ASSERT_FALSE(live.empty());
      EXPECT_EQ(LiveObjects(*platform), static_cast<std::int64_t>(live.size()));

      // One object ends; its descriptors serve the next one.
      live.pop_back();
      const auto deadline = peer::Clock::now() + kPrompt;
      while (LiveObjects(*platform) != static_cast<std::int64_t>(live.size()) &&
             peer::Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      peer::CreateOptions prompt;
      prompt.timeout = kPrompt;
      peer::ObjectPeer next = platform->CreateObject("CEcho", prompt);
      EXPECT_TRUE(Attached(next));
      live.push_back(std::move(next));
    }
    live.clear();
    platform.reset();
    const std::string reason = "no descriptor left for the object channel";
    EXPECT_EQ(AttachFailures(limited.capturePath), std::vector<std::string>({reason, reason}));
  }
}

// Many objects created at once, round after round: the objects that find no descriptor are all
// answered in every round, also when the threads of the others took the descriptors that the
// reserve gave back (their callback channels), and nothing stays behind when the objects end.
TEST(DescriptorShortageTest, EveryObjectOfABurstIsAnsweredInEveryRound) {
  struct Case {
    const char* name;
    std::int32_t appType;
    int limit;
  };
  const Case cases[] = {
      {"without callback channels", kNoCallbackChannelAppType, 30},
      {"with callback channels, whose connects compete for the descriptors", 2, 34},
  };
  constexpr int kBurst = 30;
  constexpr int kRounds = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LimitedHost limited(c.limit);
    peer::PlatformOptions options;
    options.launch.program = limited.program;
    options.launch.environment = {{"EXTRUN_TRACE_DIR", std::string()}};
    peer::Platform platform(std::move(options));
    ASSERT_TRUE(platform.Init(EXTRUN_TEST_COMPONENT_C_ECHO, c.appType));
    const std::size_t idle = OpenDescriptors(platform.Host().Pid());
    ASSERT_GT(idle, 0u) << "the host's descriptors could not be counted";

    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      std::vector<peer::ObjectPeer> burst;
      peer::CreateOptions create;
      create.awaitDescription = false;
      create.timeout = kPrompt;
      for (int i = 0; i < kBurst; ++i) burst.push_back(platform.CreateObject("CEcho", create));
      bool refusedAny = false;
      std::vector<peer::ObjectPeer*> described;
      for (std::size_t i = 0; i < burst.size(); ++i) {
        SCOPED_TRACE("object " + std::to_string(i));
        ASSERT_TRUE(burst[i].objectConn) << "the host never connected the object channel";
        const std::optional<Message> answer = burst[i].objectConn->ReadMessage(kPrompt);
        ASSERT_TRUE(answer) << "no answer on the object channel";
        if (!values::HasMember(*answer, "AddnInfo")) {
          EXPECT_EQ(*answer, Message({{"retVal", false}, {"type", 5}}));
          refusedAny = true;
        } else {
          described.push_back(&burst[i]);
        }
      }
      ASSERT_TRUE(refusedAny) << "every one of " << kBurst << " objects found descriptors";
      // A described object connects its callback channel next; it is accepted before the
      // platform lets the object go, or the host would retry a connect to a vanished listener
      // for its whole give-up time. One that found no descriptor for it goes on without one.
      if (c.appType != kNoCallbackChannelAppType) {
        const auto acceptBy = peer::Clock::now() + std::chrono::seconds(2);
        for (peer::ObjectPeer* object : described) {
          const auto left = std::max(acceptBy - peer::Clock::now(), peer::Clock::duration::zero());
          object->AcceptCallback(std::chrono::duration_cast<peer::Duration>(left));
        }
      }

      burst.clear();
      const auto deadline = peer::Clock::now() + kPrompt;
      while ((LiveObjects(platform) != 0 || OpenDescriptors(platform.Host().Pid()) != idle) &&
             peer::Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_EQ(LiveObjects(platform), 0);
      EXPECT_EQ(OpenDescriptors(platform.Host().Pid()), idle) << "descriptors stay behind";
    }
  }
}

}  // namespace
}  // namespace reliability
