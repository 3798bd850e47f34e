/*
 * Passes messages between the tool and one host connection, and prints each to the trace if there
 * is one. Read keeps two cases apart: no message gives nullopt, while a frame that cannot be
 * decoded becomes a ToolError naming the channel.
 */
#include "tool/channel.h"

#include <sys/socket.h>

#include <exception>
#include <utility>

#include "tool/tool_error.h"
#include "values/cbor_codec.h"

namespace tool {

std::int64_t MessageType(const values::Message& message) {
  if (!message.is_object()) return -1;
  const auto type = message.find("type");
  return type != message.end() && type->is_number_integer() ? type->get<std::int64_t>() : -1;
}

std::optional<values::Message> BodyMessage(const values::Bytes& body) {
  try {
    return values::DecodeCbor(body.data(), body.size());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Channel::Channel(peer::Connection& connection, std::string label, Output* trace)
    : connection_(connection), label_(std::move(label)), trace_(trace) {}

bool Channel::Write(const values::Message& message) {
  // Traced before it is sent, so a message that does not go out whole still shows in the trace.
  Trace("->", message);
  return connection_.WriteMessage(message);
}

std::optional<values::Message> Channel::Read(peer::Duration timeout) {
  std::optional<values::Message> message;
  try {
    message = connection_.ReadMessage(timeout);
  } catch (const values::conversion_error& error) {
    throw ToolError("the host sent a frame on the " + label_ +
                    " channel that is not a message: " + error.what());
  }
  if (message) Trace("<-", *message);
  return message;
}

void Channel::CloseForWriting() { ::shutdown(connection_.Fd(), SHUT_WR); }

void Channel::Trace(const char* direction, const values::Message& message) {
  if (trace_ == nullptr) return;
  std::string text;
  try {
    text = values::DumpCompact(message);
  } catch (const values::conversion_error& error) {
    // A message that cannot be put in text must not break off the exchange, so the trace line
    // carries the reason instead.
    text = std::string("(not printable: ") + error.what() + ")";
  }
  trace_->Err("[" + label_ + "] " + direction + " " + text);
}

}  // namespace tool
