// The platform's side of a whole session in requests and answers: one object of the host, its
// requests with the component's call-backs answered by a handler on the way, and its events.
// Built on Platform (platform.h), which starts the host and speaks the control channel:
//
//   peer::Platform platform;                      // starts extrun ($EXTRUN_HOST, else PATH)
//   platform.Init("/path/to/libcomponent.so");
//   for (const std::string& name : peer::ClassNames(*platform.ListClasses())) ...
//   peer::HostedObject greeter(platform, "Greeter", [](const values::Message& callback) {
//     return peer::DefaultAnswer(callback);       // or an answer of your own
//   });
//   values::Message reply =
//       greeter.Call(greeter.MethodNumber("Greet"), values::Message::array({"Ann"}));
//   std::optional<values::Message> event = greeter.NextEvent();
//   greeter.Close();
//   platform.Quit();
#ifndef EXTRUN_PEER_SESSION_H_
#define EXTRUN_PEER_SESSION_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "peer/platform.h"
#include "peer/timeouts.h"
#include "values/message.h"

namespace peer {

// The host went away, an answer did not come by the deadline, or an object was not created.
class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The class names of a list-classes reply (38): its "classes_name" cut at each '|'; empty
// parts are dropped.
std::vector<std::string> ClassNames(const values::Message& listClassesReply);

// Whether a message of `type` on the object channel is one of the component's call-backs
// (60 to 77) rather than a reply.
bool IsCallbackType(std::int64_t type);
// Whether the host waits for the platform's answer to a call-back of `type`. Store a value (64),
// clear the event queue (72), show and clear the status text (73, 74) take none: an answer to
// one of them would be read as the next request.
bool CallbackTakesAnswer(std::int64_t type);
// The answer of a platform that agrees to everything: {"type": type + 1, "result": true}, with
// "value": {} for reading a stored value (62) and "len": 0 for the event queue depth (70).
values::Message DefaultAnswer(const values::Message& callback);

// Sees every call-back of the component, in order, those that take no answer included. For a
// call-back that takes an answer it returns the answer to send (nullopt: DefaultAnswer); what
// it returns for the others is not sent.
using CallbackHandler = std::function<std::optional<values::Message>(const values::Message&)>;

// Chooses HostedObject's raw-frame way in.
struct RawFrames {};

class HostedObject {
 public:
  // Creates an object of `className` (message 4), answers the call-backs the component makes
  // while it is bound, reads its description (5) and accepts its callback channel when the
  // application type has one. Throws SessionError when the host does not connect the object
  // channel in time or describes a failure. `handler` empty: every call-back gets
  // DefaultAnswer. `options.awaitDescription` is not used.
  HostedObject(Platform& platform, const std::string& className, CallbackHandler handler = {},
               CreateOptions options = {});
  // The raw-frame way in, for a platform that writes the object's frames and reads them itself
  // (the benchmark, which times them at the socket): listens on the object's two channels and
  // sends nothing. Once CreateMessage() has gone out on the control channel, AcceptObject
  // connects the object channel and Attach takes the description read from it; nothing
  // answers call-backs on the way.
  HostedObject(Platform& platform, const std::string& className, RawFrames,
               CreateOptions options = {});
  HostedObject(HostedObject&&) noexcept = default;
  HostedObject& operator=(HostedObject&&) noexcept = default;
  HostedObject(const HostedObject&) = delete;
  HostedObject& operator=(const HostedObject&) = delete;
  // Closes the object channel, which ends the object.
  ~HostedObject() = default;

  // The description (5) read at creation: "cls_id", "version" and "AddnInfo" with the members.
  const values::Message& Description() const { return description_; }
  // The number of the method or property that has `name` as either of its two names (ASCII
  // letters compared without case), from the description; -1 when there is none.
  std::int32_t MethodNumber(std::string_view name) const;
  std::int32_t PropertyNumber(std::string_view name) const;

  // Sends `request` on the object channel, passes each call-back that comes first to the
  // handler (answering those that take an answer) and returns the reply, or the error message
  // (11) that stands for it. Throws SessionError when the channel closes or nothing comes by
  // the deadline.
  values::Message Request(const values::Message& request);
  // Describe (4), call a method (2), get (8) and set (6) a property: the replies 5, 3, 9, 7 (or
  // 11). A call's "retVal" holds the return value, its "params" the parameters as the method
  // left them; a get's "value" the value; "result" the component's answer.
  values::Message Describe();
  values::Message Call(std::int32_t method, values::Message params = values::Message::array());
  values::Message Get(std::int32_t property);
  values::Message Set(std::int32_t property, values::Message value);

  // The next event (13) on the callback channel; nullopt when none comes by the deadline, the
  // object has no callback channel, or the host closed it (it does after the object's last).
  std::optional<values::Message> NextEvent(Duration timeout = kDefaultTimeout);

  // Ends the object: closes the object channel; the host destroys the component and closes
  // the callback channel after the last event, which stay readable with NextEvent.
  void Close();

  // The raw-frame way in (see its constructor). The create message naming the object's
  // channels.
  const values::Message& CreateMessage() const { return create_; }
  // Accepts the object channel; whether it is there.
  bool AcceptObject();
  // Takes `description` as the object's; throws SessionError when it describes no object.
  void Attach(values::Message description);
  // Accepts the callback channel; whether it is there.
  bool AcceptCallback() { return peer_.AcceptCallback(timeout_); }
  // The object's connections, for frames of the caller's own: the object channel's once
  // accepted, the callback channel's or null.
  Connection& ObjectConnection() { return *peer_.objectConn; }
  Connection* CallbackConnection() { return peer_.callbackConn ? &*peer_.callbackConn : nullptr; }

 private:
  // Reads the object channel until a message that is not a call-back comes, answering the
  // call-backs; `what` names the awaited message in errors.
  values::Message ReadAnswering(const char* what);

  // Before peer_: the raw-frame constructor sets it while it builds peer_.
  values::Message create_;
  ObjectPeer peer_;
  std::string className_;
  CallbackHandler handler_;
  Duration timeout_;
  values::Message description_;
};

}  // namespace peer

#endif  // EXTRUN_PEER_SESSION_H_
