#include "tool/object_session.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "peer/protocol.h"
#include "peer/session.h"
#include "tool/check_replies.h"
#include "tool/tool_error.h"

namespace tool {
namespace {

using namespace std::chrono_literals;

// The pause between two object counts in Release, which has to ask repeatedly until the count
// drops.
constexpr peer::Duration kReleasePoll = 10ms;

}  // namespace

ObjectSession::ObjectSession(HostSession& host, const std::string& className,
                             CallbackPolicy& policy, bool printEvents, EventForm eventForm)
    : host_(host),
      className_(className),
      policy_(policy),
      hosted_(host.Platform(), className, peer::RawFrames{},
              {
                  .name = className,
                  .locale = host.Options().locale,
                  .langCode = host.Options().languageCode,
                  .timeout = host.Options().timeout,
              }) {
  const std::string context = "while creating an object of " + className;
  const HostOptions& options = host.Options();
  if (!host.Control().Write(hosted_.CreateMessage())) host.ThrowLost(context);
  if (!hosted_.AcceptObject()) {
    host.ThrowIfEnded(context);
    throw ToolError("the host did not connect the object channel of " + className + " within " +
                    SecondsText(options.timeout));
  }
  object_.emplace(hosted_.ObjectConnection(), "object", host.TraceOutput());

  values::Message reply;
  do {
    reply = ReadObject(context);
  } while (HandleCallback(reply, context));
  if (MessageType(reply) != peer::kDescribeReplyType) {
    throw ToolError("the host answered the creation of " + className +
                    " with something other than a description: " + values::DumpCompact(reply));
  }
  if (reply.contains("retVal") && reply["retVal"] == false) {
    throw ObjectNotCreatedError("class " + className + " was not created");
  }
  description_ = ReadDescription(reply);

  if (peer::HasCallbackChannel(options.appType)) {
    if (hosted_.AcceptCallback()) {
      events_ = std::make_unique<EventReader>(*hosted_.CallbackConnection(), host.TraceOutput(),
                                              host.Out(), printEvents, eventForm);
    } else {
      host.Out().Err("warning: the host did not connect the callback channel of " + className +
                     "; its events are lost");
    }
  }
}

ObjectSession::~ObjectSession() {
  if (object_) object_->Close();
}

values::Message ObjectSession::Request(const values::Message& request, const std::string& context) {
  // Clears the channel first, so that a message sent before this request is not taken for its
  // reply or listed among its call-backs.
  CollectUnasked();
  requestCallbacks_.clear();
  if (!object_->Write(request)) host_.ThrowLost(context);
  for (;;) {
    // The timeout applies to each read, so a request with several call-backs may take longer than
    // one timeout in total.
    values::Message message = ReadObject(context);
    if (!HandleCallback(message, context)) return message;
    requestCallbacks_.push_back(MessageType(message));
  }
}

std::string ObjectSession::ComponentFault(const values::Message& reply) {
  if (!IsError(reply)) return "";
  if (IsStrictFault(reply)) return Refusal(reply);
  const auto id = reply.find("cls_id");
  if (id == reply.end() || !id->is_number_unsigned()) return "";
  const std::vector<std::string> escaped =
      host_.Capture().EscapedExceptions(id->get<std::uint64_t>());
  if (escaped.size() <= escapedSeen_) return "";
  escapedSeen_ = escaped.size();
  return escaped.back();
}

void ObjectSession::Send(const values::Message& message, const std::string& context) {
  CollectUnasked();
  if (!object_->Write(message)) host_.ThrowLost(context);
}

void ObjectSession::Idle(peer::Duration duration) {
  // A fixed deadline: messages that arrive shorten the next read and do not prolong the wait.
  const peer::Clock::time_point deadline = peer::Clock::now() + duration;
  for (;;) {
    const auto left = std::chrono::duration_cast<peer::Duration>(deadline - peer::Clock::now());
    if (left <= peer::Duration::zero()) break;
    std::optional<values::Message> message = object_->Read(left);
    if (!message) {
      // An empty read means either that the time is up or that the channel closed; only the second
      // is an error.
      if (object_->Closed()) host_.ThrowLost("while waiting for events");
      break;
    }
    HandleCallback(*message, "while waiting for events");
    unasked_.push_back(std::move(*message));
  }
}

std::vector<values::Message> ObjectSession::TakeUnasked() {
  CollectUnasked();
  // Leaves an empty list behind, so each message is handed out once.
  return std::exchange(unasked_, {});
}

std::string ObjectSession::Release() {
  const peer::Duration timeout = host_.Options().timeout;
  const std::string limit = " within " + SecondsText(timeout);
  // Only the sending side closes at first, so the host's own close can still be observed before
  // the channel is closed fully.
  object_->CloseForWriting();
  const bool closed = object_->WaitClosed(timeout);
  object_->Close();
  if (!closed) {
    host_.ThrowIfEnded("while the object was being released");
    return "the host does not close the object channel" + limit + " after the platform did";
  }
  // A new deadline: the channel, the count and the callback channel each get the full timeout, so
  // a release can take about three times as long.
  const peer::Clock::time_point deadline = peer::Clock::now() + timeout;
  while (host_.CountObjects("while the object was being released") != 0) {
    if (peer::Clock::now() >= deadline) return "the host still counts the object" + limit;
    std::this_thread::sleep_for(kReleasePoll);
  }
  // The ended object's callback channel closes behind the last event it sent.
  if (events_ && !events_->WaitClosed(timeout)) {
    return "the host does not close the callback channel" + limit + " after the object ended";
  }
  return "";
}

void ObjectSession::CollectUnasked() {
  for (;;) {
    std::optional<values::Message> message = object_->Read(peer::Duration::zero());
    // A closed channel also ends the loop quietly; the write that follows in Request or Send
    // reports the loss.
    if (!message) return;
    HandleCallback(*message, "while no request was under way");
    unasked_.push_back(std::move(*message));
  }
}

values::Message ObjectSession::ReadObject(const std::string& context) {
  std::optional<values::Message> message = object_->Read(host_.Options().timeout);
  if (message) return std::move(*message);
  if (object_->Closed()) host_.ThrowLost(context);
  throw ToolError("no answer from the host within " + SecondsText(host_.Options().timeout) + " " +
                  context);
}

bool ObjectSession::HandleCallback(const values::Message& message, const std::string& context) {
  if (!peer::IsCallbackType(MessageType(message))) return false;
  // A policy may give no answer. The message still counts as a call-back, so Request does not
  // return it as the reply.
  if (std::optional<values::Message> answer = policy_.Answer(message)) {
    if (!object_->Write(*answer)) host_.ThrowLost(context);
  }
  return true;
}

}  // namespace tool
