// A worker thread that raises a numbered series of events, to show the one call-back a
// component may make from a thread of its own: IAddInDefBase::PostEvent.
#ifndef SAMPLE_COMPONENT_TICKER_H_
#define SAMPLE_COMPONENT_TICKER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "component/component.h"

namespace sample {

// Owned by one object and driven from the thread that calls into it. The thread is always
// joined before Stop returns, so no event is raised after the object has shut down.
class Ticker {
 public:
  Ticker() = default;
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  ~Ticker() { Stop(); }

  // Raises `count` events (source `source`, message `message`, data "1" up to the count), one
  // after every `interval`. Stops a series that is still running first. `host` must stay valid
  // until Stop.
  void Start(component::IAddInDefBase* host, std::u16string source, std::u16string message,
             long count, std::chrono::milliseconds interval);
  // Ends the series at once, without waiting for the next interval.
  void Stop();
  bool Running() const { return running_.load(); }

 private:
  void Run(component::IAddInDefBase* host, std::u16string source, std::u16string message,
           long count, std::chrono::milliseconds interval);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopRequested_ = false;  // guarded by mutex_
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace sample

#endif  // SAMPLE_COMPONENT_TICKER_H_
