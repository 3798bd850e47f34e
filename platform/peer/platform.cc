/*
 * Starts a host, takes its control connection and drives it with control messages. Each channel
 * follows the same order: bind a listener, let the host learn its name (from the command line or
 * the create message), then accept. All channels share one id. Init records the application type
 * that CreateObject later uses to decide whether to wait for a callback channel, so it belongs
 * before CreateObject; until then the type is 0, which counts as having one.
 */
#include "peer/platform.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "peer/protocol.h"
#include "peer/unique_id.h"

namespace peer {
namespace {

// The host ends its control loop as soon as it reads end of stream.
constexpr Duration kExitGrace = std::chrono::seconds(2);
// How often a host that has not connected yet is asked whether it still runs.
constexpr Duration kConnectPoll = std::chrono::milliseconds(50);

// With control name "ctl", id 42 and one extra argument "-x", the host gets: ctl 42 -x.
std::vector<std::string> HostArguments(const PlatformOptions& options, std::uint64_t id) {
  std::vector<std::string> arguments{options.controlName, std::to_string(id)};
  arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
  return arguments;
}

// An ending that is neither an exit nor a signal, as after a wait that timed out, reads as still
// running.
std::string Describe(const ExitInfo& info) {
  if (info.exited) return "exited with status " + std::to_string(info.status);
  if (info.signaled) return "killed by signal " + std::to_string(info.signal);
  return "still running";
}

// Alternates short accepts with a look at the process, so a host that dies early is reported after
// about 50 ms and not at the deadline. A timeout of 120 ms gives accepts of about 50, 50 and 20
// ms.
Connection AcceptControl(Listener& listener, HostProcess& host, Duration timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const Duration left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
    if (std::optional<Connection> control = listener.Accept(std::min(left, kConnectPoll))) {
      return std::move(*control);
    }
    // A zero timeout only polls. When this throws out of Platform's constructor, host_ is already
    // built, so its destructor kills a host that still runs.
    const ExitInfo ending = host.Wait(Duration::zero());
    if (!ending.timedOut || Clock::now() >= deadline) {
      throw HostNotConnectedError("host did not connect its control channel: " + Describe(ending),
                                  ending);
    }
  }
}

// A description without "retVal" counts as success; only one that is present and false means the
// object was not attached.
bool DescribesAttachedObject(const values::Message& reply) {
  if (!values::HasMember(reply, "type") ||
      values::ToInt32(values::Member(reply, "type")) != kDescribeReplyType) {
    return false;
  }
  return !values::HasMember(reply, "retVal") || values::ToBool(values::Member(reply, "retVal"));
}

}  // namespace

bool ObjectPeer::AcceptCallback(Duration timeout) {
  if (!callbackConn) callbackConn = callbackListener.Accept(timeout);
  return callbackConn.has_value();
}

// Members are initialised in the order the class declares them, which must stay as it is: the
// listener has to be bound before the host starts and tries to connect to it.
Platform::Platform(PlatformOptions options)
    : id_(UniqueId()),
      controlListener_(options.controlName, id_),
      host_(HostArguments(options, id_), options.launch),
      control_(AcceptControl(controlListener_, host_, options.connectTimeout)) {}

// Closing comes first because end of stream is what makes the host leave; the other way round, the
// wait would use up its whole grace period. A host already reaped by Quit costs no wait.
Platform::~Platform() {
  control_.Close();
  host_.Wait(kExitGrace);
}

std::optional<values::Message> Platform::Init(const std::string& path, std::int32_t appType,
                                              const std::string& version, Duration timeout) {
  appType_ = appType;
  if (!control_.WriteMessage(InitMessage(path, appType, version))) return std::nullopt;
  return control_.ReadMessage(timeout);
}

// Takes the next control message as the reply without checking its type, so an answer left unread,
// say after an Init that timed out, would be returned here.
std::optional<values::Message> Platform::ListClasses(Duration timeout) {
  if (!control_.WriteMessage({{"type", kListClassesType}, {"addntype", kNativeAddInType}})) {
    return std::nullopt;
  }
  return control_.ReadMessage(timeout);
}

// Both listeners are bound before the message exists, so the host can connect as soon as it reads
// it. The stems share one counter: the first object gets "obj1" and "cb2", the next "obj3" and
// "cb4".
ObjectPeer Platform::ListenForObject(const std::string& className, const CreateOptions& options,
                                     values::Message& create) {
  ObjectPeer object{
      .objectListener = Listener(NewChannelName("obj"), id_),
      .callbackListener = Listener(NewChannelName("cb"), id_),
  };
  create = CreateMessage({
      .className = className,
      .name = options.name,
      .locale = options.locale,
      .langCode = options.langCode,
      .channel = object.objectListener.ChannelName(),
      .callbackChannel = object.callbackListener.ChannelName(),
      .addntype = options.addntype,
  });
  return object;
}

// A step that fails ends the sequence and returns what there is so far, so callers test objectConn
// and description. Each wait gets the full timeout anew, up to three in a row.
ObjectPeer Platform::CreateObject(const std::string& className, const CreateOptions& options) {
  values::Message create;
  ObjectPeer object = ListenForObject(className, options, create);
  if (!control_.WriteMessage(create)) return object;
  object.objectConn = object.objectListener.Accept(options.timeout);
  if (!object.objectConn || !options.awaitDescription) return object;
  object.description = object.objectConn->ReadMessage(options.timeout);
  // Without an attached object or for a type with no callback channel, accepting would only sit
  // out the timeout.
  if (object.description && DescribesAttachedObject(*object.description) &&
      HasCallbackChannel(appType_)) {
    object.AcceptCallback(options.timeout);
  }
  return object;
}

// A failed write is ignored: the host may be gone already, and the wait then tells how it ended.
ExitInfo Platform::Quit(Duration timeout) {
  control_.WriteMessage(values::Message{{"type", kQuitType}});
  return host_.Wait(timeout);
}

std::string Platform::NewChannelName(std::string_view stem) {
  return std::string(stem) + std::to_string(++channelCount_);
}

}  // namespace peer
