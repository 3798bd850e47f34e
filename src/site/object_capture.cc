// The records of one hosted object in the session capture.
#include <string>

#include "site/add_in_site.h"
#include "transport/capture.h"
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

}  // namespace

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

// Ends the object's records on both ways out of RunObjectThread: with "attachment failed", or with
// ServingEnd() once serving is over.
void AddInSite::CaptureEnd(std::string_view reason) {
  if (!capture::Enabled()) return;
  capture::Record(RecordKind::kObjectEnd,
                  capture::Fields().Add(FieldKey::kObjectId, Id()).Add(FieldKey::kReason, reason));
}

}  // namespace site
