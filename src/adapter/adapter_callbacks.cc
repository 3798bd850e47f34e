// The component's call-backs: messages to the platform on the object channel, events on the
// callback channel, and the answers the host gives itself.
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "adapter/adapter_native.h"
#include "transport/process_values.h"
#include "values/utf.h"
#include "values/variant_convert.h"

namespace adapter {
namespace {

using values::Message;

constexpr int kEvent = 13;
constexpr int kReportError = 60;
constexpr int kReadValue = 62;
constexpr int kWriteValue = 64;
constexpr int kSetProfileName = 66;
constexpr int kSetEventQueueDepth = 68;
constexpr int kGetEventQueueDepth = 70;
constexpr int kClearEventQueue = 72;
constexpr int kShowStatusText = 73;
constexpr int kClearStatusText = 74;
constexpr int kShowAlert = 75;
constexpr int kAskConfirmation = 77;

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
  component::Variant fresh;
  std::memset(&fresh, 0, sizeof(fresh));
  values::MessageValueToVariant(value, fresh);
  *record = fresh;
  NoteHostBuffer(record);
}

Message AdapterNative::CallbackMessage(int type) const {
  Message message = Message::object();
  message["cls_id"] = owner->ObjectId();
  message["type"] = type;
  return message;
}

void AdapterNative::Send(const Message& message) {
  if (owner->HasObjectChannel()) owner->SendOnObjectChannel(message);
}

bool AdapterNative::AwaitReply(Message& reply) {
  if (!owner->HasObjectChannel()) return false;
  reply = Message::object();
  return owner->ReadObjectChannel(reply) != 0;
}

bool AdapterNative::SendForResult(const Message& message) {
  Send(message);
  Message reply;
  return AwaitReply(reply) && ReplyResult(reply);
}

bool AdapterNative::ReportError(unsigned short code, const char16_t* source,
                                const char16_t* description, long scode) noexcept {
  return CallBack("ReportError", false, [&] {
    if (owner == nullptr) return false;
    Message message = CallbackMessage(kReportError);
    const auto scode32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(scode));
    message["params"] =
        Message::array({static_cast<int>(code), Text(source), Text(description), scode32});
    return SendForResult(message);
  });
}

bool AdapterNative::ReadValue(const char16_t* name, component::Variant* value,
                              long* errorCode) noexcept {
  if (errorCode != nullptr) *errorCode = 0;
  return CallBack("ReadValue", false, [&] {
    if (owner == nullptr) return false;
    Message stored = Message::object();
    Message message = CallbackMessage(kReadValue);
    message["params"] = Message::array({Text(name), stored});
    Send(message);
    bool answer = false;
    Message reply;
    if (AwaitReply(reply)) {
      stored = values::Member(reply, "value");
      answer = ReplyResult(reply);
    }
    StoreInRecord(stored, value);
    return answer;
  });
}

bool AdapterNative::WriteValue(const char16_t* name, component::Variant* value) noexcept {
  return CallBack("WriteValue", false, [&] {
    if (owner == nullptr) return false;
    Message converted;
    if (value != nullptr) values::VariantToMessageValue(*value, converted);
    if (!owner->HasObjectChannel()) return false;
    Message message = CallbackMessage(kWriteValue);
    message["params"] = Message::array({Text(name), std::move(converted)});
    Send(message);
    return true;
  });
}

bool AdapterNative::SetProfileName(const char16_t* name) noexcept {
  return CallBack("SetProfileName", false, [&] {
    if (owner == nullptr) return false;
    Message message = CallbackMessage(kSetProfileName);
    message["params"] = Message::array({Text(name)});
    return SendForResult(message);
  });
}

bool AdapterNative::SetEventQueueDepth(long depth) noexcept {
  return CallBack("SetEventQueueDepth", false, [&] {
    if (owner == nullptr) return false;
    owner->SetEventQueueDepth(depth);
    if (!owner->HasObjectChannel()) return true;
    Message message = CallbackMessage(kSetEventQueueDepth);
    message["params"] = Message::array({static_cast<std::int64_t>(depth)});
    return SendForResult(message);
  });
}

long AdapterNative::GetEventQueueDepth() noexcept {
  return CallBack("GetEventQueueDepth", 0L, [&]() -> long {
    if (owner == nullptr) return 0;
    if (!owner->HasObjectChannel()) return owner->EventQueueDepth();
    Send(CallbackMessage(kGetEventQueueDepth));
    Message reply;
    if (!AwaitReply(reply) || !ReplyResult(reply)) return 0;
    return values::ToInt64(values::Member(reply, "len"));
  });
}

bool AdapterNative::PostEvent(const char16_t* source, const char16_t* message,
                              const char16_t* data) noexcept {
  auto post = [&] {
    if (owner == nullptr) return false;
    owner->SendCallbackMessage(Message::array({Text(source), Text(message), Text(data)}), kEvent);
    return true;
  };
  if (callingThread.load() == std::this_thread::get_id()) return CallBack("PostEvent", false, post);
  try {
    // The adapter may be retired meanwhile: the owner is used only while that cannot happen.
    std::shared_lock<std::shared_mutex> guard(retireLock);
    if (released.load()) return false;
    return post();
  } catch (...) {
    return false;
  }
}

void AdapterNative::ClearEventQueue() noexcept {
  CallBack("ClearEventQueue", false, [&] {
    if (owner != nullptr) Send(CallbackMessage(kClearEventQueue));
    return true;
  });
}

bool AdapterNative::ShowStatusText(const char16_t* text) noexcept {
  return CallBack("ShowStatusText", false, [&] {
    if (owner == nullptr) return false;
    Message message = CallbackMessage(kShowStatusText);
    message["params"] = Message::array({Text(text)});
    Send(message);
    return true;
  });
}

void AdapterNative::ClearStatusText() noexcept {
  CallBack("ClearStatusText", false, [&] {
    if (owner != nullptr) Send(CallbackMessage(kClearStatusText));
    return true;
  });
}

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
  using Description = const component::PlatformDescription*;
  return CallBack("DescribePlatform", Description{nullptr}, [&]() -> Description {
    if (owner == nullptr) return nullptr;
    const transport::PlatformValues current = transport::CurrentPlatformValues();
    values::Utf8ToUtf16(current.version, versionText);
    detailText.clear();
    platform.version = versionText.c_str();
    platform.detail = detailText.c_str();
    platform.applicationType = current.appType;
    return &platform;
  });
}

bool AdapterNative::AskConfirmation(const char16_t* text, component::Variant* answer) noexcept {
  return CallBack("AskConfirmation", false, [&] {
    if (owner == nullptr) return false;
    Message message = CallbackMessage(kAskConfirmation);
    message["params"] = Message::array({Text(text)});
    if (!SendForResult(message)) return false;
    StoreInRecord(Message(true), answer);
    return true;
  });
}

bool AdapterNative::ShowAlert(const char16_t* text) noexcept {
  return CallBack("ShowAlert", false, [&] {
    if (owner == nullptr) return false;
    Message message = CallbackMessage(kShowAlert);
    message["params"] = Message::array({Text(text)});
    return SendForResult(message);
  });
}

}  // namespace adapter
