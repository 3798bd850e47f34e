// The platform's side of one hosted object: its two channels, its description, its requests
// with the call-backs answered on the way, and its release.
#ifndef EXTRUN_TOOL_OBJECT_SESSION_H_
#define EXTRUN_TOOL_OBJECT_SESSION_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "peer/session.h"
#include "tool/callback_policy.h"
#include "tool/channel.h"
#include "tool/description.h"
#include "tool/event_reader.h"
#include "tool/host_session.h"
#include "tool/tool_error.h"
#include "values/message.h"

namespace tool {

// The host answered the creation of an object with failure.
class ObjectNotCreatedError : public ToolError {
 public:
  using ToolError::ToolError;
};

class ObjectSession {
 public:
  // Creates an object of `className` (message 4), answers the call-backs the component makes
  // while it is bound, reads its description and connects its callback channel (except for
  // the application types that have none). Throws ToolError when the object is not created.
  ObjectSession(HostSession& host, const std::string& className, CallbackPolicy& policy,
                bool printEvents, EventForm eventForm = EventForm::kText);
  ObjectSession(const ObjectSession&) = delete;
  ObjectSession& operator=(const ObjectSession&) = delete;
  ~ObjectSession();

  const Description& Describe() const { return description_; }
  const std::string& ClassName() const { return className_; }

  // Sends `request` and returns its reply, or the error message (11) that stands for it,
  // answering the call-backs that come first. Throws HostLostError when the host goes away,
  // ToolError when nothing comes in time; `context` ("while calling Greet") ends their text.
  values::Message Request(const values::Message& request, const std::string& context);
  // What the host found wrong with the component when `reply` is its error message: the
  // account of an exception that escaped the component since the last error message, or the
  // fault its strict mode refused ("the host's strict mode refuses it: ..."). Empty for any
  // other reply.
  std::string ComponentFault(const values::Message& reply);
  // The types of the call-backs that came during the last Request, in order.
  const std::vector<std::int64_t>& RequestCallbacks() const { return requestCallbacks_; }
  // Sends a message that gets no reply (a chunk frame).
  void Send(const values::Message& message, const std::string& context);
  // Listens on the object channel for `duration` while no request is under way. What comes
  // is answered like any call-back and kept for TakeUnasked.
  void Idle(peer::Duration duration);
  // The messages that came on the object channel while no request was under way, since the
  // last call.
  std::vector<values::Message> TakeUnasked();

  // Ends the object by closing the tool's side of the object channel, then waits until the
  // host has closed its side too, counts no object, and every event the object sent has been
  // read. Says what did not happen by the deadline; empty when all did.
  std::string Release();
  std::size_t EventCount() const { return events_ ? events_->EventCount() : 0; }

 private:
  // Reads what is waiting on the object channel without waiting, as unasked messages.
  void CollectUnasked();
  values::Message ReadObject(const std::string& context);
  // Answers `message` if it is a call-back; whether it was one.
  bool HandleCallback(const values::Message& message, const std::string& context);

  HostSession& host_;
  std::string className_;
  CallbackPolicy& policy_;
  // The object's channels, taken in by raw frames: the create message and every message on
  // them go through the tool's own traced channels. Before them, which work on its connections.
  peer::HostedObject hosted_;
  std::optional<Channel> object_;
  std::unique_ptr<EventReader> events_;
  Description description_;
  std::vector<values::Message> unasked_;
  std::vector<std::int64_t> requestCallbacks_;
  // How many escaped exceptions of this object ComponentFault has seen in the capture.
  std::size_t escapedSeen_ = 0;
};

}  // namespace tool

#endif  // EXTRUN_TOOL_OBJECT_SESSION_H_
