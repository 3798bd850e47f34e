// A platform with a started host and a component library, for the end-to-end tests of hosted
// objects.
#ifndef EXTRUN_HOST_TESTING_HOSTED_OBJECT_FIXTURE_H_
#define EXTRUN_HOST_TESTING_HOSTED_OBJECT_FIXTURE_H_

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "components/component_log.h"
#include "host/testing/host_test_support.h"
#include "peer/connection.h"
#include "peer/platform.h"
#include "peer/unique_id.h"
#include "values/message.h"

namespace host::end_to_end {

// Starts a host whose test components log to a file of their own, and initialises it with
// `library` and `appType`; `environment` is applied to the host's after that of the log. The
// log file is removed at the end.
class HostedObjectPlatform {
 public:
  explicit HostedObjectPlatform(
      const std::string& library, std::int32_t appType = 1,
      const std::vector<std::pair<std::string, std::optional<std::string>>>& environment = {})
      : logPath("/tmp/extrun_component_log." + std::to_string(peer::UniqueId())) {
    peer::PlatformOptions options;
    options.launch.environment = {{"EXTRUN_TEST_COMPONENT_LOG", logPath}};
    options.launch.environment.insert(options.launch.environment.end(), environment.begin(),
                                      environment.end());
    platform = std::make_unique<peer::Platform>(std::move(options));
    initReply = platform->Init(library, appType);
  }
  // Ends the host first, then removes what it left in /tmp.
  ~HostedObjectPlatform() {
    const pid_t pid = platform->Host().Pid();
    platform.reset();
    RemoveTraceFilesOf(pid);
    std::remove(logPath.c_str());
  }
  HostedObjectPlatform(const HostedObjectPlatform&) = delete;
  HostedObjectPlatform& operator=(const HostedObjectPlatform&) = delete;

  peer::Platform& Platform() { return *platform; }
  peer::Connection& Control() { return platform->Control(); }

  peer::ObjectPeer Create(const std::string& className, const peer::CreateOptions& options = {}) {
    return platform->CreateObject(className, options);
  }

  // The answer to `request` on the object channel; nullopt when none came in time.
  static std::optional<values::Message> Ask(peer::ObjectPeer& object,
                                            const values::Message& request,
                                            peer::Duration timeout = peer::kDefaultTimeout) {
    if (!object.objectConn || !object.objectConn->WriteMessage(request)) return std::nullopt;
    return object.objectConn->ReadMessage(timeout);
  }

  // The live object count of the count reply 36; -1 when none came.
  std::int64_t Count() {
    if (!Control().WriteMessage(values::Message{{"type", 35}})) return -1;
    const std::optional<values::Message> reply = Control().ReadMessage();
    if (!reply || !values::HasMember(*reply, "count")) return -1;
    return values::ToInt64(values::Member(*reply, "count"));
  }

  // Objects end on their own threads: asks until the count is `expected` or the deadline.
  bool WaitForCount(std::int64_t expected, peer::Duration timeout = peer::kDefaultTimeout) {
    const auto deadline = peer::Clock::now() + timeout;
    for (;;) {
      if (Count() == expected) return true;
      if (peer::Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // What the component libraries of the host logged so far.
  std::vector<std::string> Log() const { return testcomp::ReadLogFile(logPath); }

  // How many lines of the log start with `prefix`.
  std::size_t CountLogLines(const std::string& prefix) const {
    const std::vector<std::string> lines = Log();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
  }

  // Waits until `count` lines of the log start with `prefix`.
  bool WaitForLogLines(const std::string& prefix, std::size_t count,
                       peer::Duration timeout = peer::kDefaultTimeout) const {
    const auto deadline = peer::Clock::now() + timeout;
    for (;;) {
      if (CountLogLines(prefix) >= count) return true;
      if (peer::Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::optional<values::Message> initReply;

 private:
  std::string logPath;
  std::unique_ptr<peer::Platform> platform;
};

}  // namespace host::end_to_end

#endif  // EXTRUN_HOST_TESTING_HOSTED_OBJECT_FIXTURE_H_
