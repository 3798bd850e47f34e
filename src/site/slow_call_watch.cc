#include "site/slow_call_watch.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "orb/io/mutex.h"
#include "transport/message_types.h"

namespace site {
namespace {

using Clock = std::chrono::steady_clock;

// A watched subject and what the watcher knows of its current request.
struct Watched {
  SlowCallSubject* subject;
  std::uint64_t serial;
  // When the watcher first saw `serial`.
  Clock::time_point since;
  // The elapsed time of the next report.
  std::uint64_t nextReportMs;
};

// The watch of the process: its threshold, set once before any object exists, and the objects
// that joined. Never destroyed: its thread runs until the process ends, also while exit runs
// the destructors of statics.
class Watcher {
 public:
  void SetThreshold(std::chrono::milliseconds value) {
    threshold = static_cast<std::uint64_t>(std::max<std::int64_t>(value.count(), 0));
  }
  bool On() const { return threshold > 0; }

  void Join(SlowCallSubject& subject) EXCLUDES(mutex) {
    orb::MutexLock lock(mutex);
    watched.push_back(Watched{&subject, subject.Marks().Serial(), Clock::now(), threshold});
    if (started) return;
    try {
      std::thread([this] { Run(); }).detach();
      started = true;
    } catch (const std::system_error&) {
      // No thread to be had now: the next object to join tries again.
    }
  }

  void Leave(SlowCallSubject& subject) EXCLUDES(mutex) {
    orb::MutexLock lock(mutex);
    std::erase_if(watched, [&](const Watched& entry) { return entry.subject == &subject; });
  }

 private:
  void Run() EXCLUDES(mutex) {
    const auto period = std::chrono::milliseconds(std::max<std::uint64_t>(threshold / 4, 1));
    std::vector<std::string> lines;
    orb::MutexLock lock(mutex);
    for (;;) {
      // Nobody notifies: the wait is the watcher's clock.
      wake.WaitFor(mutex, period);
      const Clock::time_point now = Clock::now();
      for (Watched& entry : watched) Look(entry, now, lines);
      if (lines.empty()) continue;
      mutex.Unlock();
      for (const std::string& line : lines) {
        if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
          // Nobody to tell.
        }
      }
      lines.clear();
      mutex.Lock();
    }
  }

  void Look(Watched& entry, Clock::time_point now, std::vector<std::string>& lines)
      REQUIRES(mutex) {
    const CallMarks& marks = entry.subject->Marks();
    const std::uint64_t serial = marks.Serial();
    if (serial != entry.serial) {
      entry = Watched{entry.subject, serial, now, threshold};
      return;
    }
    if (serial % 2 == 0) return;
    const auto elapsed = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - entry.since).count());
    std::int64_t type = -1;
    std::int64_t member = -1;
    while (elapsed >= entry.nextReportMs) {
      if (!marks.Request(serial, type, member)) return;
      lines.push_back(entry.subject->ReportSlowCall(type, member, entry.nextReportMs));
      entry.nextReportMs *= 2;
    }
  }

  std::uint64_t threshold = 0;
  orb::Mutex mutex;
  orb::CondVar wake;
  std::vector<Watched> watched GUARDED_BY(mutex);
  bool started GUARDED_BY(mutex) = false;
};

Watcher& ProcessWatcher() {
  static Watcher& watcher = *new Watcher;
  return watcher;
}

}  // namespace

void SetSlowCallThreshold(std::chrono::milliseconds threshold) {
  ProcessWatcher().SetThreshold(threshold);
}

std::string ElapsedText(std::uint64_t milliseconds) {
  if (milliseconds < 1000) return std::to_string(milliseconds) + " ms";
  std::string text = std::to_string(milliseconds / 1000);
  if (const std::uint64_t rest = milliseconds % 1000; rest != 0) {
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

std::string SlowCallText(std::int64_t type, std::int64_t member, std::string_view memberName,
                         std::uint64_t objectId, std::uint64_t elapsedMs) {
  const std::string name = memberName.empty() ? std::to_string(member) : std::string(memberName);
  std::string text;
  if (type == transport::kCallMethodType) {
    text = "method " + name;
  } else if (type == transport::kGetPropertyType || type == transport::kSetPropertyType) {
    text = "property " + name;
  } else {
    text = "request " + std::to_string(type);
  }
  return text + " of object " + std::to_string(objectId) + " has run for " + ElapsedText(elapsedMs);
}

bool CallMarks::Request(std::uint64_t serial, std::int64_t& type,
                        std::int64_t& member) const noexcept {
  // Acquire loads keep the serial's second reading after them: a type or member of a later
  // request comes with a serial that no longer matches.
  type = type_.load(std::memory_order_acquire);
  member = member_.load(std::memory_order_acquire);
  return serial_.load(std::memory_order_relaxed) == serial;
}

WatchedCalls::WatchedCalls(SlowCallSubject& subject) : subject(subject) {
  Watcher& watcher = ProcessWatcher();
  if (!watcher.On()) return;
  watcher.Join(subject);
  joined = true;
}

WatchedCalls::~WatchedCalls() {
  if (joined) ProcessWatcher().Leave(subject);
}

}  // namespace site
