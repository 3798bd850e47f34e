#include "ticker.h"

#include <string>
#include <utility>

#include "component/text_helpers.h"

namespace sample {

void Ticker::Start(component::IAddInDefBase* host, std::u16string source, std::u16string message,
                   long count, std::chrono::milliseconds interval) {
  Stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = false;
  }
  running_ = true;
  try {
    thread_ = std::thread(&Ticker::Run, this, host, std::move(source), std::move(message), count,
                          interval);
  } catch (...) {
    running_ = false;
    throw;
  }
}

void Ticker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Ticker::Run(component::IAddInDefBase* host, std::u16string source, std::u16string message,
                 long count, std::chrono::milliseconds interval) {
  // An exception leaving a thread would end the whole host process.
  try {
    for (long tick = 1; tick <= count; ++tick) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, interval, [this] { return stopRequested_; })) break;
      }
      // The host copies the texts during the call and never blocks this thread on the platform.
      const std::u16string data = component::ToUtf16(std::to_string(tick));
      host->PostEvent(source.c_str(), message.c_str(), data.c_str());
    }
  } catch (...) {
  }
  running_ = false;
}

}  // namespace sample
