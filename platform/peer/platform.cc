#include "peer/platform.h"

#include <stdexcept>
#include <utility>

#include "peer/unique_id.h"

namespace peer {
namespace {

// The host ends its control loop as soon as it reads end of stream.
constexpr Duration kExitGrace = std::chrono::seconds(2);

std::vector<std::string> HostArguments(const PlatformOptions& options, std::uint64_t id) {
  std::vector<std::string> arguments{options.controlName, std::to_string(id)};
  arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
  return arguments;
}

std::string Describe(const ExitInfo& info) {
  if (info.exited) return "exited with status " + std::to_string(info.status);
  if (info.signaled) return "killed by signal " + std::to_string(info.signal);
  return "still running";
}

Connection AcceptControl(Listener& listener, HostProcess& host, Duration timeout) {
  std::optional<Connection> control = listener.Accept(timeout);
  if (!control) {
    throw std::runtime_error("host did not connect its control channel: " +
                             Describe(host.Wait(Duration::zero())));
  }
  return std::move(*control);
}

bool DescribesAttachedObject(const values::Message& reply) {
  if (!values::HasMember(reply, "type") || values::ToInt32(values::Member(reply, "type")) != 5) {
    return false;
  }
  return !values::HasMember(reply, "retVal") || values::ToBool(values::Member(reply, "retVal"));
}

}  // namespace

bool ObjectPeer::AcceptCallback(Duration timeout) {
  if (!callbackConn) callbackConn = callbackListener.Accept(timeout);
  return callbackConn.has_value();
}

Platform::Platform(PlatformOptions options)
    : id_(UniqueId()),
      controlListener_(options.controlName, id_),
      host_(HostArguments(options, id_), options.launch),
      control_(AcceptControl(controlListener_, host_, options.connectTimeout)) {}

Platform::~Platform() {
  control_.Close();
  host_.Wait(kExitGrace);
}

std::optional<values::Message> Platform::Init(const std::string& path, std::int32_t appType,
                                              const std::string& version, Duration timeout) {
  appType_ = appType;
  const values::Message init{
      {"type", 0},
      {"version", version},
      {"AppInfo", {{"AppType", appType}, {"path", path}}},
  };
  if (!control_.WriteMessage(init)) return std::nullopt;
  return control_.ReadMessage(timeout);
}

ObjectPeer Platform::CreateObject(const std::string& className, const CreateOptions& options) {
  ObjectPeer object{
      .objectListener = Listener(NewChannelName("obj"), id_),
      .callbackListener = Listener(NewChannelName("cb"), id_),
  };
  const values::Message create{
      {"type", 4},
      {"cls_name", className},
      {"name", options.name},
      {"locale", options.locale},
      {"langCode", options.langCode},
      {"channel", object.objectListener.ChannelName()},
      {"channelCB", object.callbackListener.ChannelName()},
      {"addntype", options.addntype},
  };
  if (!control_.WriteMessage(create)) return object;
  object.objectConn = object.objectListener.Accept(options.timeout);
  if (!object.objectConn || !options.awaitDescription) return object;
  object.description = object.objectConn->ReadMessage(options.timeout);
  if (object.description && DescribesAttachedObject(*object.description) && appType_ != 3 &&
      appType_ != 6) {
    object.AcceptCallback(options.timeout);
  }
  return object;
}

ExitInfo Platform::Quit(Duration timeout) {
  control_.WriteMessage(values::Message{{"type", 12}});
  return host_.Wait(timeout);
}

std::string Platform::NewChannelName(std::string_view stem) {
  return std::string(stem) + std::to_string(++channelCount_);
}

}  // namespace peer
