// Events posted by 8 component threads, against 8 threads writing the same frames under a lock.
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/components/bench_classes.h"
#include "bench/event_messages.h"
#include "bench/floor_peer.h"
#include "bench/host_session.h"
#include "bench/sampling.h"
#include "values/cbor_codec.h"

namespace bench {
namespace {

constexpr int kThreads = 8;

// Receives `expected` frames on `socket` on a thread of its own, keeping their bodies, and
// notes when the last one arrived.
class Collector {
 public:
  // Starts reading at once, so it has to be built before the request that triggers the events goes
  // out; the caller can then wait for its own reply while the events are drained.
  Collector(FrameSocket& socket, std::size_t expected) {
    bodies.reserve(expected);
    thread = std::thread([this, &socket, expected] {
      values::Bytes body;
      while (bodies.size() < expected && socket.Receive(body)) bodies.push_back(body);
      // Reached too when Receive gives up, so after a loss the measured time includes that wait
      // and the rate drops.
      last = Clock::now();
    });
  }
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;
  ~Collector() {
    // Covers the path where an exception skips Join: destroying a thread that is still joinable
    // would terminate the program.
    if (thread.joinable()) thread.join();
  }

  // Waits for the thread; the bodies received and the time the last arrived.
  const std::vector<values::Bytes>& Join(Clock::time_point& lastArrival) {
    // After the join nothing else touches bodies and last, so they need no lock. A second call
    // would throw, because the thread is no longer joinable.
    thread.join();
    lastArrival = last;
    return bodies;
  }

 private:
  std::vector<values::Bytes> bodies;
  Clock::time_point last;
  std::thread thread;
};

// Events of EventMessage form for every (thread, index), each once.
std::size_t DistinctEvents(const std::vector<values::Bytes>& bodies, std::uint64_t clsId,
                           int eachCount) {
  std::vector<bool> seen(static_cast<std::size_t>(kThreads * eachCount), false);
  std::size_t distinct = 0;
  for (const values::Bytes& body : bodies) {
    const auto event = ParseEvent(body, clsId);
    if (!event || event->first < 0 || event->first >= kThreads || event->second < 0 ||
        event->second >= eachCount) {
      continue;
    }
    // Threads get consecutive blocks of eachCount slots: with 500 events each, thread 3 and index
    // 7 give slot 1507, and the last slot is 7 * 500 + 499 = 3999.
    const std::size_t slot = static_cast<std::size_t>(event->first * eachCount + event->second);
    // A repeated event counts once, so duplicates cannot make up for missing ones.
    if (!seen[slot]) ++distinct;
    seen[slot] = true;
  }
  return distinct;
}

}  // namespace

void Events(const Settings& settings, Report& report) {
  const int eachCount = settings.quick ? 500 : 20000;
  const int runs = settings.quick ? 1 : 7;
  const std::size_t expected = static_cast<std::size_t>(kThreads) * eachCount;

  HostSession session(settings.componentPath);
  BenchObject echo(session, bench_component::kEchoClass);
  echo.CreateAndAccept();
  const std::uint64_t clsId = echo.ClsId();
  const values::Bytes request = BenchObject::CallFrame(
      bench_component::kPostEventsMethod, values::Message::array({kThreads, eachCount}));

  FloorPeer floor(settings.program);
  floor.PrepareEvents(kThreads, eachCount, clsId);

  std::vector<double> hostRates;
  std::vector<double> floorRates;
  std::size_t hostLost = 0;
  std::size_t floorLost = 0;
  std::size_t replySize = 0;
  std::int64_t answered = 0;
  for (int run = 0; run < runs; ++run) {
    {
      Collector collector(*echo.Callback(), expected);
      values::Bytes reply;
      const Clock::time_point start = Clock::now();
      echo.RoundTrip(request, reply);
      Clock::time_point last;
      const std::vector<values::Bytes>& bodies = collector.Join(last);
      // Counts the frames received, duplicates included, from sending the request to the last
      // arrival: 4000 frames in 0.02 s are 200000 per second.
      hostRates.push_back(static_cast<double>(bodies.size()) /
                          std::chrono::duration<double>(last - start).count());
      const values::Message message = values::DecodeCbor(reply.data(), reply.size());
      answered = values::ToInt64(values::Member(message, "retVal"));
      replySize = reply.size();
      // DistinctEvents never exceeds expected, so the unsigned difference cannot wrap; max keeps
      // the worst run.
      hostLost = std::max(hostLost, expected - DistinctEvents(bodies, clsId, eachCount));
    }
    {
      Collector collector(floor.Events(), expected);
      values::Bytes ack;
      // request is a whole frame while EventsCommand takes a body size, hence the minus 4 for the
      // length prefix; replySize is already that of a body, taken from the host's run just above.
      const values::Bytes command = FloorPeer::EventsCommand(request.size() - 4, replySize);
      const Clock::time_point start = Clock::now();
      if (!floor.Commands().Send(command) || !floor.Commands().Receive(ack)) {
        throw BenchError("the floor peer did not write its events");
      }
      Clock::time_point last;
      const std::vector<values::Bytes>& bodies = collector.Join(last);
      floorRates.push_back(static_cast<double>(bodies.size()) /
                           std::chrono::duration<double>(last - start).count());
      floorLost = std::max(floorLost, expected - DistinctEvents(bodies, clsId, eachCount));
    }
  }
  const double host = Median(hostRates);
  const double raw = Median(floorRates);
  const std::string volume = std::to_string(kThreads) + " threads x " + std::to_string(eachCount);
  report.Add({"events reaching the platform, " + volume + ", median rate",
              Fixed(host / 1e3) + " k/s", Fixed(raw / 1e3) + " k/s", Ratio(host / raw), "≥ 0.5 x",
              Verdict(host / raw >= 0.5)});
  report.Add({"events lost (worst of " + std::to_string(runs) + " runs)",
              std::to_string(hostLost) + " of " + std::to_string(expected),
              std::to_string(floorLost), "", "0", Verdict(hostLost == 0)});
  // Checked after the rows are added, so the report holds the figures even when this throws. Floor
  // losses are reported but do not fail the run.
  if (hostLost != 0 || answered != static_cast<std::int64_t>(expected)) {
    throw BenchError("events lost: " + std::to_string(hostLost) + ", PostEvent answered true " +
                     std::to_string(answered) + " times of " + std::to_string(expected));
  }
}

}  // namespace bench
