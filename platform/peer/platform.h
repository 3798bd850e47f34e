// A platform in one object: a control listener, the started host and its control connection,
// and helpers for the control messages that every end-to-end test sends.
#ifndef EXTRUN_PEER_PLATFORM_H_
#define EXTRUN_PEER_PLATFORM_H_

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "peer/connection.h"
#include "peer/host_process.h"
#include "peer/listener.h"
#include "peer/protocol.h"
#include "peer/timeouts.h"
#include "values/message.h"

namespace peer {

struct PlatformOptions {
  // Program, environment and working directory of the host.
  LaunchOptions launch;
  // Appended to the command line after the control channel name and the id.
  std::vector<std::string> extraArguments;
  std::string controlName = "ctl";
  Duration connectTimeout = kDefaultTimeout;
};

struct CreateOptions {
  std::string name = "object";
  std::string locale = "en_US";
  std::string langCode = "en";
  std::int32_t addntype = kNativeAddInType;
  // Read the reply 5 that follows attachment and, when it reports success and the application
  // type has a callback channel (HasCallbackChannel), accept that channel. Turn it off to answer
  // the call-backs that a component makes while it is being attached.
  bool awaitDescription = true;
  Duration timeout = kDefaultTimeout;
};

// The platform's side of one hosted object. The listeners stay open for its whole life.
struct ObjectPeer {
  Listener objectListener;
  Listener callbackListener;
  // Empty when the host did not connect in time.
  std::optional<Connection> objectConn;
  std::optional<Connection> callbackConn;
  // The first message on the object channel, when CreateObject read it.
  std::optional<values::Message> description;

  // Accepts the callback channel unless it is already there; whether it is there.
  bool AcceptCallback(Duration timeout = kDefaultTimeout);
};

// The host did not connect its control channel: it ended first, or still ran at the deadline.
class HostNotConnectedError : public std::runtime_error {
 public:
  HostNotConnectedError(const std::string& what, const ExitInfo& ending)
      : std::runtime_error(what), ending_(ending) {}
  // How the host ended; `timedOut` when it was still running (it is killed after).
  const ExitInfo& Ending() const { return ending_; }

 private:
  ExitInfo ending_;
};

// Starts the host with (controlName, id) and accepts its control channel; the id is UniqueId()
// and is shared by every channel of this platform. Destruction closes the control channel,
// gives the host a moment to end on its own, then kills what still runs.
class Platform {
 public:
  // Throws HostNotConnectedError, saying how the host ended, as soon as it ends without having
  // connected, or when it has not connected by the deadline. Throws what HostProcess throws
  // when the host cannot be started.
  explicit Platform(PlatformOptions options = {});
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  ~Platform();

  // Sends InitMessage(path, appType, version) and returns the reply. `appType` also decides
  // whether CreateObject expects a callback channel.
  std::optional<values::Message> Init(const std::string& path, std::int32_t appType = 1,
                                      const std::string& version = "1.0.0",
                                      Duration timeout = kDefaultTimeout);
  // Sends list classes (37) for native libraries and returns the reply (38): "classes_name"
  // and "ConnType"; nullopt when none comes by the deadline.
  std::optional<values::Message> ListClasses(Duration timeout = kDefaultTimeout);
  // Listens on two new channels, sends the create message naming them and accepts the object
  // channel.
  ObjectPeer CreateObject(const std::string& className, const CreateOptions& options = {});
  // CreateObject's first step alone: listens on two new channels and sets `create` to the
  // create message naming them; sends nothing.
  ObjectPeer ListenForObject(const std::string& className, const CreateOptions& options,
                             values::Message& create);
  // Sends quit (12) and waits for the host to end.
  ExitInfo Quit(Duration timeout = kDefaultTimeout);

  // `stem` followed by a number new to this platform.
  std::string NewChannelName(std::string_view stem);

  std::uint64_t Id() const { return id_; }
  // The application type of the last Init; 0 before one.
  std::int32_t AppType() const { return appType_; }
  const std::string& ControlName() const { return controlListener_.ChannelName(); }
  Connection& Control() { return control_; }
  HostProcess& Host() { return host_; }

 private:
  std::uint64_t id_;
  Listener controlListener_;
  HostProcess host_;
  Connection control_;
  std::int32_t appType_ = 0;
  std::uint32_t channelCount_ = 0;
};

}  // namespace peer

#endif  // EXTRUN_PEER_PLATFORM_H_
