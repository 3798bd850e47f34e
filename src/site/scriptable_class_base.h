// ScriptableClassBase: what a hosted object is apart from its native component — its id, its
// two channels to the platform, its trace name and its error message.
#ifndef EXTRUN_SITE_SCRIPTABLE_CLASS_BASE_H_
#define EXTRUN_SITE_SCRIPTABLE_CLASS_BASE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "adapter/adapter_owner.h"
#include "orb/io/mutex.h"
#include "transport/msg_read_writer.h"
#include "values/message.h"

namespace site {

// The object channel belongs to the object thread: it is used without a lock. The callback
// channel may be written from any thread, always under `callbackLock`, which the compiler checks.
// The object's adapter reaches the object channel through the adapter::IAdapterOwner part; the
// derived object provides the rest of that interface.
class ScriptableClassBase : public adapter::IAdapterOwner {
 public:
  // Takes the next id of nextObjectId. Both channels spin for `spin` (see transport::SpinUntil).
  explicit ScriptableClassBase(transport::SpinSetting spin = {});
  // Drops the callback channel, then the object channel.
  virtual ~ScriptableClassBase();

  ScriptableClassBase(const ScriptableClassBase&) = delete;
  ScriptableClassBase& operator=(const ScriptableClassBase&) = delete;

  // The object description as a message value.
  virtual values::Message Describe() = 0;

  // Sends the error message 11: {"cls_id", "error_descr": description, "error_num", "type"},
  // invalid UTF-8 in the description replaced by U+FFFD.
  // "error_num" is operationKind when that is not 0, else `errorNumber`; operationKind is 0
  // afterwards, also when the message could not be sent.
  virtual void SendError(int errorNumber, const std::string& description);

  // Serves one request; 0 after the finish request, 1 after any other.
  virtual int HandleRequest(values::Message& request) = 0;

  // Records `name` and `name` + "CB"; nothing reads them.
  virtual void SetChannelName(const std::string& name);

  // Replace the channel with a new MsgReadWriter, traced under traceName, and connect it to
  // `name` (up to 15 s while nobody listens). False when it did not connect; the unconnected
  // writer stays in place. The first channel to open the trace starts the file afresh; the
  // other's lines are added to it.
  virtual bool ConnectObjectChannel(const std::string& name);
  // Whether the last ConnectObjectChannel found no descriptor left for the socket (its trace
  // names the error).
  bool ObjectChannelLackedDescriptors() const {
    return objectChannel != nullptr && objectChannel->LackedDescriptors();
  }
  // Connects the object channel's writer once more to the name it was last given, on `socket`
  // (see transport::MsgReadWriter::ConnectWith), its trace kept as it is (no descriptor is taken
  // for a new one). False when there is no such writer or it did not connect.
  bool ReconnectObjectChannel(orb::UniqueFd& socket);
  // Shuts the object channel's socket down (its peer sees the end) and hands its descriptor to
  // the caller; invalid when there is none.
  orb::UniqueFd ReleaseObjectChannel();
  virtual bool ConnectCallbackChannel(const std::string& name) EXCLUDES(callbackLock);

  // traceName = controlTraceName + "." + this object's id in decimal, a number no other object
  // of the process ever has, so that no object's trace is shared with or emptied by another's;
  // an empty argument leaves tracing off for this object.
  virtual void SetTraceName(const std::string& controlTraceName);

  // The frame length written, 0 when there is no such channel or nothing was sent.
  virtual std::uint32_t SendOnObjectChannel(const values::Message& message);
  // As SendOnObjectChannel, for the reply to a request: a reply that cannot be encoded is not
  // sent, and the error message 11 with the encoder's text goes out in its place, so that the
  // platform waiting for the reply is never left without an answer.
  std::uint32_t SendReplyOnObjectChannel(const values::Message& reply);
  // The one way an error message or a call-back message reaches the object channel: `message`
  // gets "type" and "cls_id" (replacing members of those names) and goes out with
  // SendOnObjectChannel. Pass the message with std::move where it is not needed afterwards.
  std::uint32_t SendObjectMessage(values::Message message, std::int32_t type) override;
  // As SendObjectMessage, for the reply to a request (SendReplyOnObjectChannel).
  std::uint32_t SendReply(values::Message reply, std::int32_t type);
  bool HasObjectChannel() const override { return objectChannel != nullptr; }
  // The next message of the object channel (MsgReadWriter::Read); 0 without the channel.
  std::uint32_t ReadObjectChannel(values::Message& message) override;
  // A line in the object's trace, from any thread. This is where a record of the fault for the
  // object's capture belongs as well.
  void ReportComponentFault(const std::string& fault) override;
  virtual std::uint32_t SendOnCallbackChannel(const values::Message& message)
      EXCLUDES(callbackLock);
  // Sends `frame`, encoded beforehand (see transport::MsgReadWriter::WriteEncoded), on the
  // callback channel, holding the channel's lock only for the write. A channel that traces is
  // sent `message()` instead, so that its trace shows the message.
  std::uint32_t SendEncodedOnCallbackChannel(values::Bytes& frame,
                                             const std::function<values::Message()>& message)
      EXCLUDES(callbackLock);

  // Removes trailing line feeds and carriage returns; answers the position of the last
  // character left, 0 when none is left.
  virtual std::uint64_t TrimLineEnd(std::string& text);

  std::uint64_t Id() const { return id; }
  const std::string& TraceName() const { return traceName; }

 protected:
  // 1 before a method call, 2 before a property access or a name lookup; reported as the
  // error number of the next error message.
  void SetOperationKind(std::int32_t kind) { operationKind = kind; }
  // Null until ConnectObjectChannel.
  transport::MsgReadWriter* ObjectChannel() const { return objectChannel.get(); }
  // Closes the callback channel once no writer uses it any more.
  void DropCallbackChannel() EXCLUDES(callbackLock);
  // Runs `end` (the end of the component) while watching the callback channel: a socket that
  // takes no bytes for half a second, because the platform does not read its events, is shut
  // down without waiting for the lock, so that an event write blocked on it fails and the
  // component's thread that made it can stop. Only the object thread, which alone closes the
  // channel, may call it.
  void EndWatchingCallbackChannel(const std::function<void()>& end);

 private:
  // Gives `message` "type" and this object's "cls_id", replacing members of those names.
  void Address(values::Message& message, std::int32_t type) const;
  // A new writer for the process's channel id, traced under traceName, connected to `name`.
  // `connected` tells whether Connect succeeded.
  std::unique_ptr<transport::MsgReadWriter> NewConnectedChannel(const std::string& name,
                                                                bool& connected);

  std::int32_t operationKind = 0;
  const std::uint64_t id;
  const transport::SpinSetting spin;
  // Held while the callback channel is written, replaced or dropped.
  orb::Mutex callbackLock;
  std::unique_ptr<transport::MsgReadWriter> objectChannel;
  // The finish request drops it while events may be on the way.
  std::unique_ptr<transport::MsgReadWriter> callbackChannel GUARDED_BY(callbackLock);
  // The callback channel's descriptor, -1 without one; read without the lock.
  std::atomic<int> callbackDescriptor{-1};
  std::string channelName;
  std::string callbackChannelName;
  std::string traceName;
  // Whether a channel of this object has opened traceName yet.
  bool traceStarted = false;
};

}  // namespace site

#endif  // EXTRUN_SITE_SCRIPTABLE_CLASS_BASE_H_
