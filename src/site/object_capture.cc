// The records of one hosted object in the session capture, and its reports of slow calls.

#include <algorithm>
#include <string>

#include "site/add_in_site.h"
#include "transport/capture.h"
#include "transport/message_types.h"
#include "values/terminal_text.h"
#include "values/utf.h"

namespace site {
namespace {

namespace capture = transport::capture;
using transport::capture_format::FieldKey;
using transport::capture_format::RecordKind;

// Texts of the component may not be valid UTF-16; the record keeps what converts.
std::string RecordedText(const std::u16string& text) {
  // A conversion error must not escape: RunObjectThread is noexcept and calls the capture methods
  // outside its try blocks, so it would end the process.
  try {
    return values::ToUtf8(text);
  } catch (...) {
    return "(not valid UTF-16)";
  }
}

// The name (alias 0) of member `number` in `members`; empty when it has none there.
template <typename Members>
std::string NameIn(const Members& members, std::int64_t number) {
  const auto found = std::find_if(members.begin(), members.end(), [number](const auto& member) {
    return static_cast<std::int64_t>(member.number) == number;
  });
  return found == members.end() ? "" : RecordedText(found->names[0]);
}

}  // namespace

std::string AddInSite::Callee(std::int64_t type, std::int64_t member) const {
  std::string name;
  if (type == transport::kCallMethodType || type == transport::kParamDefaultType) {
    name = NameIn(description.methods, member);
    if (name.empty()) name = "method " + std::to_string(member);
  } else if (type == transport::kGetPropertyType || type == transport::kSetPropertyType) {
    name = NameIn(description.properties, member);
    if (name.empty()) name = "property " + std::to_string(member);
  } else {
    name = "request " + std::to_string(type);
  }
  return name;
}

void AddInSite::ReportEscaped(std::int64_t type, std::int64_t member,
                              const adapter::ComponentException& escaped) {
  const std::string account = escaped.Account(Callee(type, member));
  ReportComponentFault(account);
  if (!transport::capture::Enabled()) return;
  transport::capture::Record(RecordKind::kComponentException,
                             capture::Fields()
                                 .Add(FieldKey::kObjectId, Id())
                                 .AddSigned(FieldKey::kRequestType, type)
                                 .AddSigned(FieldKey::kMemberNumber, member)
                                 .Add(FieldKey::kReason, account));
}

void AddInSite::CaptureStart(const std::u16string& className) {
  if (capture::Enabled()) capture::EnterObject(Id(), RecordedText(className));
}

// Written once per object, after the attempt to attach and before the answer to a failed one is
// sent. `failure` is read only when `attached` is false.
void AddInSite::CaptureAttach(const std::u16string& className, bool attached,
                              std::string_view failure, const std::string& callbackChannelName) {
  if (!capture::Enabled()) return;
  capture::Fields fields;
  fields.Add(FieldKey::kObjectId, Id())
      .Add(FieldKey::kClassName, RecordedText(className))
      .Add(FieldKey::kChannel, ObjectChannel() != nullptr ? ObjectChannel()->ChannelName() : "")
      .Add(FieldKey::kCallbackChannel, callbackChannelName)
      .Add(FieldKey::kSucceeded, std::uint64_t{attached ? 1u : 0u});
  // A record carries either the extension name or the reason, never both.
  if (attached) {
    fields.Add(FieldKey::kExtensionName, RecordedText(description.extensionName));
  } else {
    fields.Add(FieldKey::kReason, failure);
  }
  capture::Record(RecordKind::kObjectAttach, fields);
}

std::string AddInSite::ReportSlowCall(std::int64_t type, std::int64_t member,
                                      std::uint64_t elapsedMs) {
  // The description was collected before the watch began and is only read since.
  std::string name;
  if (type == transport::kCallMethodType) {
    name = NameIn(description.methods, member);
  } else if (type == transport::kGetPropertyType || type == transport::kSetPropertyType) {
    name = NameIn(description.properties, member);
  }
  const std::string words = SlowCallText(type, member, name, Id(), elapsedMs);
  // A trace line is one write of its own, as ReportComponentFault's.
  if (ObjectChannel() != nullptr) ObjectChannel()->TraceLine(words);
  if (capture::Enabled()) {
    capture::Record(RecordKind::kSlowCall, capture::Fields()
                                               .Add(FieldKey::kObjectId, Id())
                                               .AddSigned(FieldKey::kRequestType, type)
                                               .AddSigned(FieldKey::kMemberNumber, member)
                                               .Add(FieldKey::kElapsed, elapsedMs)
                                               .Add(FieldKey::kReason, words));
  }
  // Standard error is the platform's, often a terminal: the line shows among its warnings, the
  // component's member name with its control characters escaped.
  return "warning: " + values::TerminalText(words) + "\n";
}

// Ends the object's records on both ways out of RunObjectThread: with "attachment failed", or with
// ServingEnd() once serving is over.
void AddInSite::CaptureEnd(std::string_view reason) {
  if (!capture::Enabled()) return;
  capture::Record(RecordKind::kObjectEnd,
                  capture::Fields().Add(FieldKey::kObjectId, Id()).Add(FieldKey::kReason, reason));
}

}  // namespace site
