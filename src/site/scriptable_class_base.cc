#include "site/scriptable_class_base.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

#include "orb/io/error.h"
#include "site/object_counters.h"
#include "transport/message_types.h"
#include "values/valid_utf8.h"

namespace site {

ScriptableClassBase::ScriptableClassBase(transport::SpinSetting spin)
    : id(nextObjectId.fetch_add(1) + 1), spin(spin) {}

// Members go in reverse order of declaration: the callback channel before the object channel,
// both before their lock.
ScriptableClassBase::~ScriptableClassBase() = default;

void ScriptableClassBase::SendError(int errorNumber, const std::string& description) {
  // The text may quote bytes from anywhere (a parse error, a component's exception).
  values::Message message{{"error_num", operationKind != 0 ? operationKind : errorNumber},
                          {"error_descr", values::ValidUtf8(description)}};
  SendObjectMessage(std::move(message), transport::kErrorType);
  operationKind = 0;
}

void ScriptableClassBase::Address(values::Message& message, std::int32_t type) const {
  message["type"] = type;
  message["cls_id"] = id;
}

std::uint32_t ScriptableClassBase::SendObjectMessage(values::Message message, std::int32_t type) {
  Address(message, type);
  return SendOnObjectChannel(message);
}

std::uint32_t ScriptableClassBase::SendReply(values::Message reply, std::int32_t type) {
  Address(reply, type);
  return SendReplyOnObjectChannel(reply);
}

void ScriptableClassBase::ReportComponentFault(const std::string& fault) {
  // A trace line is one write of its own, so any thread may add one while the object thread
  // uses the channel; the channel outlives every caller (the adapter is released first).
  if (objectChannel) objectChannel->TraceLine(fault);
}

void ScriptableClassBase::SetChannelName(const std::string& name) {
  channelName = name;
  callbackChannelName = name + "CB";
}

std::unique_ptr<transport::MsgReadWriter> ScriptableClassBase::NewConnectedChannel(
    const std::string& name, bool& connected) {
  auto channel = std::make_unique<transport::MsgReadWriter>(0, spin);
  if (!traceName.empty()) {
    channel->OpenTrace(traceName, traceStarted ? transport::TraceOpening::kContinue
                                               : transport::TraceOpening::kStartAfresh);
    traceStarted = true;
  }
  try {
    connected = channel->Connect(name);
  } catch (const orb::SystemError& error) {
    channel->TraceLine(error.what());
    connected = false;
  }
  return channel;
}

bool ScriptableClassBase::ConnectObjectChannel(const std::string& name) {
  objectChannel.reset();
  bool connected = false;
  objectChannel = NewConnectedChannel(name, connected);
  return connected;
}

bool ScriptableClassBase::ReconnectObjectChannel(orb::UniqueFd& socket) {
  if (objectChannel == nullptr) return false;
  try {
    return objectChannel->ConnectWith(socket, objectChannel->ChannelName());
  } catch (const orb::SystemError& error) {
    objectChannel->TraceLine(error.what());
    return false;
  }
}

orb::UniqueFd ScriptableClassBase::ReleaseObjectChannel() {
  if (objectChannel == nullptr) return {};
  orb::UniqueFd descriptor = objectChannel->ReleaseDescriptor();
  if (descriptor.Valid()) ::shutdown(descriptor.Get(), SHUT_RDWR);
  return descriptor;
}

bool ScriptableClassBase::ConnectCallbackChannel(const std::string& name) {
  DropCallbackChannel();
  // Connected outside the lock: events raised meanwhile find no channel and are not sent,
  // instead of waiting up to 15 s for the connection.
  bool connected = false;
  std::unique_ptr<transport::MsgReadWriter> channel = NewConnectedChannel(name, connected);
  orb::MutexLock guard(callbackLock);
  callbackChannel = std::move(channel);
  callbackDescriptor.store(callbackChannel->Descriptor());
  return connected;
}

void ScriptableClassBase::DropCallbackChannel() {
  std::unique_ptr<transport::MsgReadWriter> dropped;
  {
    orb::MutexLock guard(callbackLock);
    dropped = std::move(callbackChannel);
    callbackDescriptor.store(-1);
  }
  // The socket closes here, outside the lock.
}

void ScriptableClassBase::EndWatchingCallbackChannel(const std::function<void()>& end) {
  const int descriptor = callbackDescriptor.load();
  // A socket that takes no byte for this long belongs to a platform that stopped reading.
  static constexpr int kStuckMillis = 500;
  static constexpr int kLookMillis = 50;
  const auto takesBytes = [descriptor](int waitMillis) {
    pollfd writable{descriptor, POLLOUT, 0};
    return ::poll(&writable, 1, waitMillis) == 1 && (writable.revents & POLLOUT) != 0;
  };
  std::atomic<bool> ended{false};
  std::thread watch;
  // Only a socket that is full now is watched: the usual end costs nothing.
  if (descriptor != -1 && !takesBytes(0)) {
    try {
      watch = std::thread([takesBytes, descriptor, &ended] {
        int stuckFor = 0;
        while (!ended.load() && stuckFor < kStuckMillis) {
          if (takesBytes(kLookMillis)) {
            stuckFor = 0;
            // Writable at once: wait before looking again.
            std::this_thread::sleep_for(std::chrono::milliseconds(kLookMillis));
          } else {
            stuckFor += kLookMillis;
          }
        }
        if (!ended.load()) ::shutdown(descriptor, SHUT_RDWR);
      });
    } catch (const std::system_error&) {
      // Without a watch the end waits as the component makes it wait.
    }
  }
  struct Join {
    std::atomic<bool>& ended;
    std::thread& watch;
    ~Join() {
      ended.store(true);
      if (watch.joinable()) watch.join();
    }
  } join{ended, watch};
  end();
}

void ScriptableClassBase::SetTraceName(const std::string& controlTraceName) {
  if (controlTraceName.empty()) return;
  traceName = controlTraceName + "." + std::to_string(id);
}

std::uint32_t ScriptableClassBase::SendOnObjectChannel(const values::Message& message) {
  if (!objectChannel) return 0;
  return objectChannel->Write(message);
}

std::uint32_t ScriptableClassBase::ReadObjectChannel(values::Message& message) {
  if (!objectChannel) return 0;
  return objectChannel->Read(message);
}

std::uint32_t ScriptableClassBase::SendReplyOnObjectChannel(const values::Message& reply) {
  if (!objectChannel) return 0;
  std::string encodeError;
  const std::uint32_t sent = objectChannel->Write(reply, &encodeError);
  if (!encodeError.empty()) SendError(static_cast<int>(id), encodeError);
  return sent;
}

std::uint32_t ScriptableClassBase::SendOnCallbackChannel(const values::Message& message) {
  orb::MutexLock guard(callbackLock);
  if (!callbackChannel) return 0;
  return callbackChannel->Write(message);
}

std::uint32_t ScriptableClassBase::SendEncodedOnCallbackChannel(
    values::Bytes& frame, const std::function<values::Message()>& message) {
  orb::MutexLock guard(callbackLock);
  if (!callbackChannel) return 0;
  if (callbackChannel->TraceOpen()) return callbackChannel->Write(message());
  return callbackChannel->WriteEncoded(frame);
}

std::uint64_t ScriptableClassBase::TrimLineEnd(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.empty() ? 0 : text.size() - 1;
}

}  // namespace site
