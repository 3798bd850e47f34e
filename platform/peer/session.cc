/*
 * Holds a conversation with one hosted object, whose call-backs can arrive on the object channel
 * between a request and its reply. Requests go out through Request, and ReadAnswering then answers
 * call-backs until another kind of message comes, which it returns as the reply. The description
 * read during construction is kept and supplies the numbers that Call, Get and Set take. The
 * raw-frames constructor only listens and prepares the create message; AcceptObject has to succeed
 * before requests can be made.
 */
#include "peer/session.h"

#include <algorithm>
#include <utility>

#include "peer/protocol.h"

namespace peer {
namespace {

// Gives -1 when "type" is missing or no integer, such as "5" or 5.5, so a malformed message does
// not throw here.
std::int64_t TypeOf(const values::Message& message) {
  if (!values::HasMember(message, "type") || !message["type"].is_number_integer()) return -1;
  return message["type"].get<std::int64_t>();
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Ignores case for the letters A to Z only: "Add" matches "ADD", while other bytes must be equal,
// so names in other alphabets match only in their exact case.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The number under `numberKey` of the entry of `listKey` in "AddnInfo" whose `nameKey` holds
// `name`; -1 when none does.
std::int32_t FindMember(const values::Message& description, const char* listKey,
                        const char* nameKey, const char* numberKey, std::string_view name) {
  if (!values::HasMember(description, "AddnInfo")) return -1;
  const values::Message& info = description["AddnInfo"];
  if (!values::HasMember(info, listKey) || !info[listKey].is_array()) return -1;
  for (const values::Message& entry : info[listKey]) {
    if (!values::HasMember(entry, nameKey) || !values::HasMember(entry, numberKey)) continue;
    // An entry can carry several names for one member, and a match on any of them will do. With
    // duplicates the first entry in the list wins.
    for (const values::Message& alias : entry[nameKey]) {
      if (alias.is_string() && SameName(alias.get<std::string>(), name)) {
        return values::ToInt32(entry[numberKey]);
      }
    }
  }
  return -1;
}

// The description is read by HostedObject, answering the call-backs that come before it.
CreateOptions WithoutDescription(CreateOptions options) {
  options.awaitDescription = false;
  return options;
}

}  // namespace

// Splits the text at '|' and drops empty pieces; a reply without the member gives an empty list.
std::vector<std::string> ClassNames(const values::Message& listClassesReply) {
  std::vector<std::string> names;
  if (!values::HasMember(listClassesReply, "classes_name")) return names;
  const std::string list = values::ToText(listClassesReply["classes_name"]);
  std::size_t start = 0;
  while (start <= list.size()) {
    // For "A||B": start 0 finds the bar at 1 and adds "A"; start 2 finds one at 2 and adds
    // nothing; start 3 finds none, so the end, 4, serves as the bar and "B" is added; start 5 ends
    // the loop.
    const std::size_t bar = std::min(list.find('|', start), list.size());
    if (bar > start) names.push_back(list.substr(start, bar - start));
    start = bar + 1;
  }
  return names;
}

// A call-back type absent from this list would be handed to the caller by ReadAnswering as if it
// were the reply.
bool IsCallbackType(std::int64_t type) {
  switch (type) {
    case kReportErrorType:
    case kReadValueType:
    case kWriteValueType:
    case kSetProfileNameType:
    case kSetEventQueueDepthType:
    case kGetEventQueueDepthType:
    case kClearEventQueueType:
    case kShowStatusTextType:
    case kClearStatusTextType:
    case kShowAlertType:
    case kAskConfirmationType:
      return true;
    default:
      return false;
  }
}

// The four types excluded here are one-way; an answer to them would be a message nobody asked for.
// A type newly added to IsCallbackType counts as answered unless it is excluded here too.
bool CallbackTakesAnswer(std::int64_t type) {
  return IsCallbackType(type) && type != kWriteValueType && type != kClearEventQueueType &&
         type != kShowStatusTextType && type != kClearStatusTextType;
}

// An answer's type is the call-back's plus one. Reading a value also needs a "value", here an
// empty object, and the queue depth a "len", here 0.
values::Message DefaultAnswer(const values::Message& callback) {
  const std::int64_t type = TypeOf(callback);
  values::Message answer{{"type", type + 1}, {"result", true}};
  if (type == kReadValueType) answer["value"] = values::Message::object();
  if (type == kGetEventQueueDepthType) answer["len"] = 0;
  return answer;
}

HostedObject::HostedObject(Platform& platform, const std::string& className,
                           CallbackHandler handler, CreateOptions options)
    : peer_(platform.CreateObject(className, WithoutDescription(options))),
      className_(className),
      handler_(std::move(handler)),
      timeout_(options.timeout) {
  if (!peer_.objectConn) {
    throw SessionError("the host did not connect the object channel of " + className);
  }
  // handler_ is set by now, so call-backs the component makes while being attached already reach
  // it.
  Attach(ReadAnswering("the description"));
  // A callback channel that does not come is no error here; NextEvent then returns nothing.
  if (HasCallbackChannel(platform.AppType())) peer_.AcceptCallback(timeout_);
}

// ListenForObject assigns to create_ while peer_ is being initialised, so create_ must be declared
// ahead of peer_. No handler is set, so call-backs get the default answers.
HostedObject::HostedObject(Platform& platform, const std::string& className, RawFrames,
                           CreateOptions options)
    : peer_(platform.ListenForObject(className, options, create_)),
      className_(className),
      timeout_(options.timeout) {}

// The host connects only after it has received the create message, so send that first. Once
// connected, further calls return at once.
bool HostedObject::AcceptObject() {
  if (!peer_.objectConn) peer_.objectConn = peer_.objectListener.Accept(timeout_);
  return peer_.objectConn.has_value();
}

// An error message, or a description without "cls_id", means there is no object; the exception
// carries the whole message to show why.
void HostedObject::Attach(values::Message description) {
  if (TypeOf(description) != kDescribeReplyType || !values::HasMember(description, "cls_id")) {
    throw SessionError("no object of " + className_ + ": " + values::DumpCompact(description));
  }
  description_ = std::move(description);
}

// An unknown name gives -1, which Call would send as it is, so check the result first.
std::int32_t HostedObject::MethodNumber(std::string_view name) const {
  return FindMember(description_, "methods", "methodName", "methodNum", name);
}

std::int32_t HostedObject::PropertyNumber(std::string_view name) const {
  return FindMember(description_, "properties", "propName", "propNumber", name);
}

// Replies are matched by order alone and their type is not checked, so an error message from the
// host is returned like any other reply. Send one request at a time.
values::Message HostedObject::Request(const values::Message& request) {
  if (!peer_.objectConn || !peer_.objectConn->WriteMessage(request)) {
    throw SessionError("the object channel is closed");
  }
  return ReadAnswering("the reply");
}

// The fresh description goes to the caller only; MethodNumber and PropertyNumber go on using the
// one kept from construction.
values::Message HostedObject::Describe() { return Request({{"type", kDescribeType}}); }

values::Message HostedObject::Call(std::int32_t method, values::Message params) {
  return Request({{"type", kCallMethodType}, {"metNumber", method}, {"params", std::move(params)}});
}

values::Message HostedObject::Get(std::int32_t property) {
  return Request({{"type", kGetPropertyType}, {"propNumber", property}});
}

values::Message HostedObject::Set(std::int32_t property, values::Message value) {
  return Request(
      {{"type", kSetPropertyType}, {"propNumber", property}, {"value", std::move(value)}});
}

// Without a callback channel this returns at once, and the result looks the same as a timeout.
std::optional<values::Message> HostedObject::NextEvent(Duration timeout) {
  if (!peer_.callbackConn) return std::nullopt;
  return peer_.callbackConn->ReadMessage(timeout);
}

// Closes the object channel alone; the callback connection and both listeners stay open.
void HostedObject::Close() {
  if (peer_.objectConn) peer_.objectConn->Close();
}

// Callers must have made sure that objectConn is there. The timeout starts anew for each message:
// with 5 seconds, three call-backs and a reply that each take 4 make a wait of 16 without an
// error.
values::Message HostedObject::ReadAnswering(const char* what) {
  Connection& object = *peer_.objectConn;
  for (;;) {
    std::optional<values::Message> message = object.ReadMessage(timeout_);
    if (!message) {
      throw SessionError(object.Closed()
                             ? "the host closed the object channel before " + std::string(what)
                             : std::string(what) + " did not come in time");
    }
    const std::int64_t type = TypeOf(*message);
    if (!IsCallbackType(type)) return std::move(*message);
    std::optional<values::Message> answer;
    // The handler also sees the one-way call-backs, but what it returns for them is dropped. For
    // the others its answer replaces the default one whole, with no members filled in; returning
    // nothing selects the default.
    if (handler_) answer = handler_(*message);
    if (CallbackTakesAnswer(type) &&
        !object.WriteMessage(answer ? *answer : DefaultAnswer(*message))) {
      throw SessionError("the object channel is closed");
    }
  }
}

}  // namespace peer
