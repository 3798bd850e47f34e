// The platform's side of one object in the soak run: its calls on the object channel and its
// events on the callback channel, every one of them checked.
#ifndef EXTRUN_TESTING_RELIABILITY_SOAK_OBJECT_H_
#define EXTRUN_TESTING_RELIABILITY_SOAK_OBJECT_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "peer/platform.h"
#include "peer/timeouts.h"
#include "values/message.h"

namespace reliability::soak {

struct SoakSettings {
  std::uint64_t calls = 2000;
  long eventThreads = 4;
  long eventPauseMicros = 2000;
  std::uint64_t seed = 1;
  // The share of texts and binary values that are empty, in percent.
  unsigned emptyPercent = 5;
  // For one reply, and for the last events once the component has stopped posting.
  peer::Duration timeout = std::chrono::seconds(30);
};

// What every object's driver adds up, shared between their threads.
class SoakTally {
 public:
  std::atomic<std::uint64_t> requests{0};
  std::atomic<std::uint64_t> replies{0};
  std::atomic<std::uint64_t> eventsPosted{0};
  std::atomic<std::uint64_t> events{0};

  // Keeps the first few failures whole and counts the rest.
  void Fail(std::string what);
  std::vector<std::string> Failures() const;
  std::uint64_t FailureCount() const;

 private:
  mutable std::mutex lock;
  std::vector<std::string> failures;
  std::uint64_t failureCount = 0;
};

// Drives one created object, in two steps: RunCalls starts the component's event threads and
// makes the calls; Finish stops the threads and waits until every event they posted has
// arrived. The peer's connections stay open; the caller ends the object by closing them.
class SoakObjectDriver {
 public:
  SoakObjectDriver(peer::ObjectPeer& object, std::uint64_t objectId, const SoakSettings& settings,
                   SoakTally& tally);
  // Finishes first when Finish has not run.
  ~SoakObjectDriver();
  SoakObjectDriver(const SoakObjectDriver&) = delete;
  SoakObjectDriver& operator=(const SoakObjectDriver&) = delete;

  void RunCalls();
  void Finish();

 private:
  // Sends `request` and checks that the next frame is exactly `reply`; false after a failure.
  bool Exchange(const values::Message& request, const values::Message& reply);
  // Ends the events; the number each thread posted, nullopt after a failure.
  std::optional<std::vector<long>> StopEvents();
  // Reads and checks events until all that the component reports have arrived.
  void ReadEvents();
  // Hands the reader the number of events each thread posted; nullopt when they are unknown
  // because the run failed.
  void Posted(std::optional<std::vector<long>> counts);
  void Fail(const std::string& what);

  peer::ObjectPeer& object;
  const std::uint64_t objectId;
  const SoakSettings& settings;
  SoakTally& tally;

  std::thread reader;
  bool eventsStarted = false;

  std::mutex lock;
  bool stopped = false;
  std::optional<std::vector<long>> posted;
};

// "<n0>,<n1>,..." as the component's StopEvents answers it; nullopt when malformed.
std::optional<std::vector<long>> ParseCounts(const std::string& text);

}  // namespace reliability::soak

#endif  // EXTRUN_TESTING_RELIABILITY_SOAK_OBJECT_H_
