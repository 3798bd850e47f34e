// Reads the callback channel of one object on a thread of its own and prints the events as
// they arrive, while the main thread waits on the object channel.
#ifndef EXTRUN_TOOL_EVENT_READER_H_
#define EXTRUN_TOOL_EVENT_READER_H_

#include <atomic>
#include <cstddef>
#include <thread>

#include "peer/connection.h"
#include "tool/channel.h"
#include "tool/output.h"
#include "values/message.h"

namespace tool {

// How events are printed.
enum class EventForm {
  // event: source="Counter" message="Tick" data="1"
  kText,
  // {"event":{"data":"1","message":"Tick","source":"Counter"}}, for output in JSON Lines.
  kJson,
};

// An event message (13) in `form`.
std::string FormatEvent(const values::Message& event, EventForm form = EventForm::kText);

class EventReader {
 public:
  // Reads until the host closes the channel or the reader is stopped; `print` false counts the
  // events without printing them.
  // Reads the callback channel's `connection`, which must outlive it; `trace` as for Channel.
  EventReader(peer::Connection& connection, Output* trace, Output& output, bool print,
              EventForm form = EventForm::kText);
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;
  // Stops and joins the thread; the events already received are printed first.
  ~EventReader();

  // Waits until the host has closed the channel (it does when the object ends), so that every
  // event sent before is printed; false at the deadline.
  bool WaitClosed(peer::Duration timeout);
  std::size_t EventCount() const { return eventCount_.load(); }

 private:
  void Run();
  void Handle(const values::Message& message);

  Channel channel_;
  Output& output_;
  const bool print_;
  const EventForm form_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> closed_{false};
  std::atomic<std::size_t> eventCount_{0};
  // Last, so that it starts after everything it uses exists.
  std::thread thread_;
};

}  // namespace tool

#endif  // EXTRUN_TOOL_EVENT_READER_H_
