// The component's call-backs: messages to the platform on the object channel, events on the
// callback channel, and the answers the host gives itself.
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "adapter/adapter_native.h"
#include "transport/message_types.h"
#include "transport/process_values.h"
#include "values/utf.h"
#include "values/variant_convert.h"

namespace adapter {
namespace {

using values::Message;

using namespace transport;

// A text of the component as message text; null is the empty text.
Message Text(const char16_t* text) {
  std::string utf8;
  values::Utf16ToUtf8(text, utf8);
  return Message(std::move(utf8));
}

bool ReplyResult(const Message& reply) { return values::ToBool(values::Member(reply, "result")); }

}  // namespace

// Writes the record form of `value` over `*record` without releasing what it held: the
// component owns the record and whatever it held.
void AdapterNative::StoreInRecord(const Message& value, component::Variant* record) {
  if (record == nullptr) return;
  // Built aside and copied at the end, so a conversion that throws leaves the component's record
  // as it was.
  component::Variant fresh;
  // A field the conversion leaves alone then reaches the component as zero rather than as leftover
  // stack contents.
  std::memset(&fresh, 0, sizeof(fresh));
  values::MessageValueToVariant(value, fresh);
  *record = fresh;
  NoteHostBuffer(record);
}

// Without an object channel the message is dropped and the caller is not told; a method whose
// answer depends on it has to check the channel itself. `owner` must not be null, which the
// calling methods check first.
void AdapterNative::Send(Message message, std::int32_t type) {
  if (owner->HasObjectChannel()) owner->SendObjectMessage(std::move(message), type);
}

bool AdapterNative::AwaitReply(Message& reply) {
  // Send has dropped the message in this case, so there is no reply to wait for.
  if (!owner->HasObjectChannel()) return false;
  reply = Message::object();
  return owner->ReadObjectChannel(reply) != 0;
}

// True only when a reply was read and its result is true. False can thus mean a refusal as well as
// a missing channel or a failed read. Methods that call Send alone read no reply.
bool AdapterNative::SendForResult(Message message, std::int32_t type) {
  Send(std::move(message), type);
  Message reply;
  return AwaitReply(reply) && ReplyResult(reply);
}

bool AdapterNative::ReportError(unsigned short code, const char16_t* source,
                                const char16_t* description, long scode) noexcept {
  return CallBack("ReportError", false, [&] {
    if (owner == nullptr) return false;
    // Keeps the low 32 bits as a signed number. Where long has 64 bits, 0x80004005 may arrive as
    // 2147500037 or as -2147467259; both are sent as -2147467259.
    const auto scode32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(scode));
    Message message{{"params", Message::array({static_cast<int>(code), Text(source),
                                               Text(description), scode32})}};
    return SendForResult(std::move(message), kReportErrorType);
  });
}

bool AdapterNative::ReadValue(const char16_t* name, component::Variant* value,
                              long* errorCode) noexcept {
  // Done before anything can fail. No other code is ever stored here, so a failure shows only in
  // the returned value.
  if (errorCode != nullptr) *errorCode = 0;
  return CallBack("ReadValue", false, [&] {
    if (owner == nullptr) return false;
    // Serves twice: as the second parameter of the message, and as the value stored below when no
    // reply comes.
    Message stored = Message::object();
    Message message{{"params", Message::array({Text(name), stored})}};
    Send(std::move(message), kReadValueType);
    bool answer = false;
    Message reply;
    if (AwaitReply(reply)) {
      stored = values::Member(reply, "value");
      answer = ReplyResult(reply);
    }
    // Runs with or without a reply, so after a failed read the component finds the converted empty
    // object in its record, not its old contents.
    StoreInRecord(stored, value);
    return answer;
  });
}

bool AdapterNative::WriteValue(const char16_t* name, component::Variant* value) noexcept {
  return CallBack("WriteValue", false, [&] {
    if (owner == nullptr) return false;
    Message converted;
    // For a null `value` the message still goes out, with `converted` as it was default-built.
    if (value != nullptr) values::VariantToMessageValue(*value, converted);
    // Send would drop the message silently, and the method would then return true for a value that
    // went nowhere.
    if (!owner->HasObjectChannel()) return false;
    Message message{{"params", Message::array({Text(name), std::move(converted)})}};
    Send(std::move(message), kWriteValueType);
    // Says that the value was handed over, not that the host took it: no reply is read.
    return true;
  });
}

bool AdapterNative::SetProfileName(const char16_t* name) noexcept {
  return CallBack("SetProfileName", false, [&] {
    if (owner == nullptr) return false;
    Message message{{"params", Message::array({Text(name)})}};
    return SendForResult(std::move(message), kSetProfileNameType);
  });
}

bool AdapterNative::SetEventQueueDepth(long depth) noexcept {
  return CallBack("SetEventQueueDepth", false, [&] {
    if (owner == nullptr) return false;
    // The owner's depth changes first and stays changed even when the host then answers no.
    // Without an object channel this is all there is to do.
    owner->SetEventQueueDepth(depth);
    if (!owner->HasObjectChannel()) return true;
    Message message{{"params", Message::array({static_cast<std::int64_t>(depth)})}};
    return SendForResult(std::move(message), kSetEventQueueDepthType);
  });
}

long AdapterNative::GetEventQueueDepth() noexcept {
  return CallBack("GetEventQueueDepth", 0L, [&]() -> long {
    if (owner == nullptr) return 0;
    if (!owner->HasObjectChannel()) return owner->EventQueueDepth();
    Send(Message::object(), kGetEventQueueDepthType);
    Message reply;
    // A failed read and a refusal both give 0, which the caller cannot tell from a depth of 0.
    if (!AwaitReply(reply) || !ReplyResult(reply)) return 0;
    return values::ToInt64(values::Member(reply, "len"));
  });
}

bool AdapterNative::PostEvent(const char16_t* source, const char16_t* message,
                              const char16_t* data) noexcept {
  auto post = [&] {
    if (owner == nullptr) return false;
    owner->SendCallbackMessage(Message::array({Text(source), Text(message), Text(data)}),
                               kEventType);
    return true;
  };
  if (callingThread.load() == std::this_thread::get_id()) return CallBack("PostEvent", false, post);
  try {
    // The adapter may be retired meanwhile: the owner is used only while that cannot happen.
    const orb::ReaderLock guard(retireLock);
    if (released.load()) return false;
    return post();
  } catch (...) {
    return false;
  }
}

void AdapterNative::ClearEventQueue() noexcept {
  CallBack("ClearEventQueue", false, [&] {
    if (owner != nullptr) Send(Message::object(), kClearEventQueueType);
    // The method returns nothing; the value only gives the lambda the same type as the `false`
    // passed to CallBack.
    return true;
  });
}

bool AdapterNative::ShowStatusText(const char16_t* text) noexcept {
  return CallBack("ShowStatusText", false, [&] {
    if (owner == nullptr) return false;
    Message message{{"params", Message::array({Text(text)})}};
    Send(std::move(message), kShowStatusTextType);
    // True even without an object channel, since Send does not report a dropped message.
    return true;
  });
}

void AdapterNative::ClearStatusText() noexcept {
  CallBack("ClearStatusText", false, [&] {
    if (owner != nullptr) Send(Message::object(), kClearStatusTextType);
    return true;
  });
}

// Each cast goes through the named interface first, because that base decides which IInterface
// part of this object the pointer leads to. A component that casts the result back to its
// interface needs exactly that part. Unknown kinds give null.
component::IInterface* AdapterNative::LookupInterface(int kind) noexcept {
  switch (kind) {
    case component::kInterfaceMsgBox:
      return static_cast<component::IMsgBoxN*>(this);
    case component::kInterfacePlatformInfo:
      return static_cast<component::IPlatformInfoN*>(this);
    case component::kInterfaceAttachedInfo:
      return static_cast<component::IAttachedInfoN*>(this);
    default:
      return nullptr;
  }
}

const component::PlatformDescription* AdapterNative::DescribePlatform() noexcept {
  try {
    // Any thread: the owner is used only while the adapter cannot be retired.
    const orb::ReaderLock guard(retireLock);
    if (released.load() || owner == nullptr) return nullptr;
    const transport::PlatformValues current = transport::CurrentPlatformValues();
    std::u16string version;
    values::Utf8ToUtf16(current.version, version);
    const orb::MutexLock describing(describeLock);
    if (!described || version != versionText || current.appType != platform.applicationType) {
      versionText = std::move(version);
      detailText.clear();
      platform.version = versionText.c_str();
      platform.detail = detailText.c_str();
      platform.applicationType = current.appType;
      described = true;
    }
    return &platform;
  } catch (...) {
    return nullptr;
  }
}

bool AdapterNative::AskConfirmation(const char16_t* text, component::Variant* answer) noexcept {
  return CallBack("AskConfirmation", false, [&] {
    if (owner == nullptr) return false;
    Message message{{"params", Message::array({Text(text)})}};
    // On a no, or without a reply, `*answer` is left untouched and only the returned false tells
    // the component.
    if (!SendForResult(std::move(message), kAskConfirmationType)) return false;
    StoreInRecord(Message(true), answer);
    return true;
  });
}

bool AdapterNative::ShowAlert(const char16_t* text) noexcept {
  return CallBack("ShowAlert", false, [&] {
    if (owner == nullptr) return false;
    Message message{{"params", Message::array({Text(text)})}};
    // Waits for the host's reply, unlike ShowStatusText, which returns as soon as its message is
    // sent.
    return SendForResult(std::move(message), kShowAlertType);
  });
}

}  // namespace adapter
