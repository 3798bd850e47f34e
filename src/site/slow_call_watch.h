// The slow-call watch: one thread of the process notices a request that an object thread has
// served for longer than the threshold, and has its object report it (trace, capture, standard
// error), again at twice, four times ... the threshold while it runs.
//
// The object threads pay two relaxed stores and a release store at each end of a request: no
// lock, no clock. The watcher wakes every quarter of the threshold and looks at the serials of
// the objects that joined; a serial that is odd (a request under way) and has not moved for the
// threshold is a slow call. A call is timed from when the watcher first saw it, so the time
// reported never exceeds the time the call has run.
#ifndef EXTRUN_SITE_SLOW_CALL_WATCH_H_
#define EXTRUN_SITE_SLOW_CALL_WATCH_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace site {

// Names the threshold in milliseconds; 0 switches the watch off.
inline constexpr char kSlowCallVariable[] = "EXTRUN_SLOW_CALL_MS";
inline constexpr std::uint64_t kDefaultSlowCallMs = 10000;

// Sets the threshold of the process. Call once at start-up, before any object exists; until
// then (and in a process that never calls it) the watch is off.
void SetSlowCallThreshold(std::chrono::milliseconds threshold);

// "10 s", "1.5 s" from a second on, "200 ms" below.
std::string ElapsedText(std::uint64_t milliseconds);

// "method Remove of object 1 has run for 10 s"; "property Counter ..." for the property
// requests, "request 18 ..." for any other. `memberName` empty names the member by its number.
std::string SlowCallText(std::int64_t type, std::int64_t member, std::string_view memberName,
                         std::uint64_t objectId, std::uint64_t elapsedMs);

// What one object thread tells the watcher: written by that thread only, read by the watcher.
class CallMarks {
 public:
  // The start and the end of a request of `type` for `member` (-1 for none).
  void Begin(std::int64_t type, std::int64_t member) noexcept {
    // Release stores: a reader that sees them sees the serial of the request before as well.
    type_.store(type, std::memory_order_release);
    member_.store(member, std::memory_order_release);
    serial_.store(++ownSerial_, std::memory_order_release);
  }
  void End() noexcept { serial_.store(++ownSerial_, std::memory_order_release); }

  // For the watcher: odd while a request is served, moving with every request.
  std::uint64_t Serial() const noexcept { return serial_.load(std::memory_order_acquire); }
  // The request marked by Begin; false when the serial moved from `serial` meanwhile.
  bool Request(std::uint64_t serial, std::int64_t& type, std::int64_t& member) const noexcept;

 private:
  std::atomic<std::uint64_t> serial_{0};
  std::atomic<std::int64_t> type_{-1};
  std::atomic<std::int64_t> member_{-1};
  // The object thread's own copy of the serial.
  std::uint64_t ownSerial_ = 0;
};

// Marks a request in `marks` for its scope.
class MarkedCall {
 public:
  MarkedCall(CallMarks& marks, std::int64_t type, std::int64_t member) noexcept : marks(marks) {
    marks.Begin(type, member);
  }
  ~MarkedCall() { marks.End(); }
  MarkedCall(const MarkedCall&) = delete;
  MarkedCall& operator=(const MarkedCall&) = delete;

 private:
  CallMarks& marks;
};

// An object whose requests are watched.
class SlowCallSubject {
 public:
  virtual const CallMarks& Marks() const = 0;
  // Called on the watcher's thread, while the subject is watched, for a request of `type` for
  // `member` that has run for `elapsedMs`; answers the line for standard error, which the
  // watcher writes once it has let go of its lock: a standard error nobody reads must not keep
  // objects from leaving the watch.
  virtual std::string ReportSlowCall(std::int64_t type, std::int64_t member,
                                     std::uint64_t elapsedMs) = 0;

 protected:
  ~SlowCallSubject() = default;
};

// Watches `subject` from construction to destruction (nothing while the watch is off); the
// first one starts the watcher thread. Destruction waits for a report of the subject under way,
// so the subject may end right after.
class WatchedCalls {
 public:
  explicit WatchedCalls(SlowCallSubject& subject);
  ~WatchedCalls();
  WatchedCalls(const WatchedCalls&) = delete;
  WatchedCalls& operator=(const WatchedCalls&) = delete;

 private:
  SlowCallSubject& subject;
  bool joined = false;
};

}  // namespace site

#endif  // EXTRUN_SITE_SLOW_CALL_WATCH_H_
