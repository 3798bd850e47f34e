/*
 * Drains a callback channel on a background thread, counting the events and printing them as text
 * or JSON when asked. The constructor starts the thread, whose loop passes each message to Handle
 * and from there to FormatEvent. The owner and the thread share only atomics for stopping, closure
 * and the count, besides the output. Destruction asks the thread to stop and then joins it.
 */
#include "tool/event_reader.h"

#include <chrono>
#include <utility>

#include "peer/protocol.h"
#include "tool/tool_error.h"
#include "tool/value_notation.h"

namespace tool {
namespace {

using namespace std::chrono_literals;

// How long the thread waits before it looks at the stop flag again.
constexpr peer::Duration kStopPoll = 20ms;
constexpr peer::Duration kClosePoll = 2ms;

// Parentheses set other types apart from strings: the string 5 prints as "5" in quotes, the number
// as (5).
std::string Quoted(const values::Message& value) {
  return value.is_string() ? FormatValue(value) : "(" + FormatValue(value) + ")";
}

}  // namespace

std::string FormatEvent(const values::Message& event, EventForm form) {
  values::Message params =
      event.is_object() && event.contains("params") ? event["params"] : values::Message();
  if (!params.is_array()) {
    if (form == EventForm::kJson) {
      return FormatValue(values::Message{{"event", {{"params", params}}}});
    }
    return "event: " + FormatValue(params);
  }
  // Pads to three entries so that the indexing below stays in range. One entry gains two empty
  // strings; entries after the third are not printed.
  params.insert(params.end(), params.size() < 3 ? 3 - params.size() : 0, "");
  if (form == EventForm::kJson) {
    return FormatValue(values::Message{
        {"event", {{"source", params[0]}, {"message", params[1]}, {"data", params[2]}}}});
  }
  return "event: source=" + Quoted(params[0]) + " message=" + Quoted(params[1]) +
         " data=" + Quoted(params[2]);
}

EventReader::EventReader(peer::Connection& connection, Output* trace, Output& output, bool print,
                         EventForm form)
    : channel_(connection, "callback", trace),
      output_(output),
      print_(print),
      form_(form),
      thread_([this] { Run(); }) {}

EventReader::~EventReader() {
  stop_ = true;
  thread_.join();
}

bool EventReader::WaitClosed(peer::Duration timeout) {
  const peer::Clock::time_point deadline = peer::Clock::now() + timeout;
  // Closure is tested before the deadline, so a channel already closed gives true even with a zero
  // timeout.
  while (!closed_) {
    if (peer::Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kClosePoll);
  }
  return true;
}

void EventReader::Run() {
  for (;;) {
    // Once stopped, only what has already arrived is read.
    const bool last = stop_;
    std::optional<values::Message> message;
    try {
      message = channel_.Read(last ? peer::Duration::zero() : kStopPoll);
    } catch (const ToolError& error) {
      // An exception that left the thread function would terminate the process, so it becomes a
      // warning here.
      output_.Err(std::string("warning: ") + error.what());
      continue;
    }
    if (message) {
      Handle(*message);
    } else if (channel_.Closed()) {
      // Set only once a read has found nothing more, so the earlier messages are already handled
      // when WaitClosed returns true.
      closed_ = true;
      return;
    } else if (last) {
      return;
    }
  }
}

void EventReader::Handle(const values::Message& message) {
  if (MessageType(message) == peer::kEventType) {
    // Counted whether or not events are printed.
    ++eventCount_;
    if (print_) output_.Out(FormatEvent(message, form_));
  } else if (print_) {
    output_.Err("warning: the callback channel carried a message that is no event: " +
                FormatValue(message));
  }
}

}  // namespace tool
