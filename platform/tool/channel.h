// One of the tool's connections to the host, named for the trace: every message written or read
// is printed with its direction when tracing is on.
#ifndef EXTRUN_TOOL_CHANNEL_H_
#define EXTRUN_TOOL_CHANNEL_H_

#include <cstdint>
#include <optional>
#include <string>

#include "peer/connection.h"
#include "tool/output.h"
#include "values/message.h"

namespace tool {

// The "type" of a message; -1 when it has none that is an integer.
std::int64_t MessageType(const values::Message& message);

// The message a frame's body holds; nullopt when the body is not one message.
std::optional<values::Message> BodyMessage(const values::Bytes& body);

class Channel {
 public:
  // Works on `connection`, which must outlive it. `trace` null: no trace. `label` names the
  // channel in trace lines ("control", "object", "callback").
  Channel(peer::Connection& connection, std::string label, Output* trace);

  // False when the message did not go out whole.
  bool Write(const values::Message& message);
  // The next message, or nullopt when none came by the deadline or the host closed its end
  // (Closed() tells which). Throws ToolError for a frame that is not a message.
  std::optional<values::Message> Read(peer::Duration timeout);
  bool Closed() const { return connection_.Closed(); }
  // Ends the tool's side of the stream: the host reads end of stream, and may still close its
  // side, which WaitClosed sees.
  void CloseForWriting();
  bool WaitClosed(peer::Duration timeout) { return connection_.WaitClosed(timeout); }
  void Close() { connection_.Close(); }

 private:
  void Trace(const char* direction, const values::Message& message);

  peer::Connection& connection_;
  std::string label_;
  Output* trace_;
};

}  // namespace tool

#endif  // EXTRUN_TOOL_CHANNEL_H_
