/*
 * Drives one object through the soak and checks what comes back on its two channels. The caller's
 * thread sends one request at a time on the object channel and waits for its reply, while a reader
 * thread checks the events on the callback channel. RunCalls must have returned before Finish is
 * called, since both use the object channel. Finish stops the events, hands the component's own
 * counts to the reader under `lock` and joins it once the events are accounted for or given up.
 * Results of all drivers meet in the shared SoakTally.
 */
#include "soak_object.h"

#include <charconv>
#include <thread>
#include <utility>

#include "components/soak_component.h"
#include "soak_calls.h"
#include "values/cbor_codec.h"

namespace reliability::soak {
namespace {

// Failures beyond this number are counted but their texts dropped: 25 failures leave 20 texts and
// a count of 25.
constexpr std::size_t kKeptFailures = 20;
constexpr std::size_t kShownMessage = 600;
// How long the reader waits for a frame before it looks whether the events were stopped.
constexpr peer::Duration kEventPoll = std::chrono::milliseconds(100);

// Serves failure messages, so a frame that cannot be decoded must still give a text instead of an
// exception.
std::string Show(const values::Bytes& body) {
  std::string text;
  try {
    text = values::DumpCompact(values::DecodeCbor(body.data(), body.size()));
  } catch (const values::conversion_error& error) {
    text = std::string("undecodable frame: ") + error.what();
  }
  if (text.size() > kShownMessage) text = text.substr(0, kShownMessage) + "...";
  return text;
}

// Goes through the encoded form, so that expected and received messages are shown alike.
std::string Show(const values::Message& message) { return Show(values::EncodeCbor(message)); }

// Thread and number of the event data "<thread>:<number>".
std::optional<std::pair<long, long>> EventNumbers(const values::Bytes& body) {
  try {
    const values::Message event = values::DecodeCbor(body.data(), body.size());
    const std::string data = event.at("params").at(2).get<std::string>();
    const std::size_t colon = data.find(':');
    if (colon == std::string::npos) return std::nullopt;
    long thread = 0;
    long number = 0;
    const char* middle = data.data() + colon;
    const char* end = data.data() + data.size();
    const std::from_chars_result first = std::from_chars(data.data(), middle, thread);
    const std::from_chars_result second = std::from_chars(middle + 1, end, number);
    // Both numbers must fill their side of the first colon: "3x:7", "3:" and "3:7:1" are refused.
    // "-1:4" passes here, and ReadEvents refuses the thread.
    if (first.ec != std::errc() || first.ptr != middle || second.ec != std::errc() ||
        second.ptr != end) {
      return std::nullopt;
    }
    return std::make_pair(thread, number);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

void SoakTally::Fail(std::string what) {
  std::lock_guard<std::mutex> guard(lock);
  ++failureCount;
  if (failures.size() < kKeptFailures) failures.push_back(std::move(what));
}

// Returns a copy made under the lock, since drivers may add failures at the same time.
std::vector<std::string> SoakTally::Failures() const {
  std::lock_guard<std::mutex> guard(lock);
  return failures;
}

std::uint64_t SoakTally::FailureCount() const {
  std::lock_guard<std::mutex> guard(lock);
  return failureCount;
}

// "12,0,7" gives 12, 0 and 7. An empty text gives an empty list, not a failure, which is the right
// answer when the object has no event threads.
std::optional<std::vector<long>> ParseCounts(const std::string& text) {
  std::vector<long> counts;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at != end) {
    long count = 0;
    const auto [next, error] = std::from_chars(at, end, count);
    if (error != std::errc() || count < 0) return std::nullopt;
    counts.push_back(count);
    at = next;
    if (at != end && *at++ != ',') return std::nullopt;
  }
  return counts;
}

SoakObjectDriver::SoakObjectDriver(peer::ObjectPeer& object, std::uint64_t objectId,
                                   const SoakSettings& settings, SoakTally& tally)
    : object(object), objectId(objectId), settings(settings), tally(tally) {}

// Destroying a joinable std::thread ends the process. After a regular Finish the reader is joined
// and nothing is left to do.
SoakObjectDriver::~SoakObjectDriver() {
  if (reader.joinable()) Finish();
}

void SoakObjectDriver::RunCalls() {
  // The reader runs before the start request goes out, so events are read from the first one on.
  reader = std::thread([this] { ReadEvents(); });
  const values::Message start =
      CallRequest(soakcomp::kStartEvents, {settings.eventThreads, settings.eventPauseMicros});
  // When the start fails, `eventsStarted` stays unset and Finish sends no stop request.
  if (!Exchange(start, SucceededReply(start, objectId, true, start.at("params"), true))) return;
  eventsStarted = true;
  // Gives each object its own sequence: with seed 3, objects 1 and 2 use 3000010 and 3000011.
  CallMaker calls(settings.seed * 1000003 + objectId, objectId, settings.emptyPercent);
  for (std::uint64_t seq = 0; seq < settings.calls; ++seq) {
    const SoakCall call = calls.Next(seq);
    // Gives up at the first failure: a reply that came late would be taken for the answer to the
    // next request.
    if (!Exchange(call.request, call.reply)) return;
  }
}

void SoakObjectDriver::Finish() {
  std::optional<std::vector<long>> counts;
  // Stopped whatever happened to the calls, so that the reader learns how many events to expect.
  if (eventsStarted) counts = StopEvents();
  // Needed without counts too: the reader leaves only after it sees `stopped` or fails, and the
  // join below would otherwise wait for ever.
  Posted(std::move(counts));
  if (reader.joinable()) reader.join();
}

std::optional<std::vector<long>> SoakObjectDriver::StopEvents() {
  const values::Message stop = CallRequest(soakcomp::kStopEvents, values::Message::array());
  // Counted before the write, so a request that could not be sent is included.
  ++tally.requests;
  if (!object.objectConn->WriteMessage(stop)) {
    Fail("cannot send " + Show(stop));
    return std::nullopt;
  }
  const std::optional<values::Bytes> body = object.objectConn->ReadFrame(settings.timeout);
  if (!body) {
    Fail("no answer to StopEvents");
    return std::nullopt;
  }
  std::optional<std::vector<long>> counts;
  try {
    const values::Message reply = values::DecodeCbor(body->data(), body->size());
    // The counts cannot be known beforehand, so the reply's own `retVal` goes into the expected
    // message and the comparison covers the other members.
    const values::Message expected = SucceededReply(stop, objectId, true, stop.at("params"),
                                                    reply.value("retVal", values::Message()));
    if (reply == expected && reply.at("retVal").is_string()) {
      counts = ParseCounts(reply.at("retVal").get<std::string>());
    }
  } catch (const std::exception&) {
    // Not the reply: reported below.
  }
  // One count per event thread is required; ReadEvents relies on it when it indexes the counts by
  // thread.
  if (!counts || counts->size() != static_cast<std::size_t>(settings.eventThreads)) {
    Fail("unexpected answer to StopEvents: " + Show(*body));
    return std::nullopt;
  }
  ++tally.replies;
  return counts;
}

bool SoakObjectDriver::Exchange(const values::Message& request, const values::Message& reply) {
  ++tally.requests;
  if (!object.objectConn->WriteMessage(request)) {
    Fail("cannot send " + Show(request));
    return false;
  }
  const std::optional<values::Bytes> body = object.objectConn->ReadFrame(settings.timeout);
  if (!body) {
    Fail("no reply to " + Show(request));
    return false;
  }
  // Compares encoded bytes, so an equal message in another encoding fails as well.
  if (*body != values::EncodeCbor(reply)) {
    Fail("request " + Show(request) + "\n    expected " + Show(reply) + "\n    received " +
         Show(*body));
    return false;
  }
  ++tally.replies;
  return true;
}

void SoakObjectDriver::ReadEvents() {
  peer::Connection& channel = *object.callbackConn;
  // For each thread, the number of its next event, which is also how many have arrived. Threads
  // may interleave, but each must keep its order: after "0:0", "1:0" and "0:1" this holds 2 and 1,
  // and "0:3" would fail.
  std::vector<long> next(static_cast<std::size_t>(settings.eventThreads), 0);
  std::optional<peer::Clock::time_point> deadline;
  for (;;) {
    if (std::optional<values::Bytes> body = channel.ReadFrame(kEventPoll)) {
      const std::optional<std::pair<long, long>> numbers = EventNumbers(*body);
      if (!numbers || numbers->first < 0 || numbers->first >= settings.eventThreads) {
        Fail("unexpected event " + Show(*body));
        return;
      }
      const auto [thread, number] = *numbers;
      const values::Message expected = EventMessage(objectId, thread, next[thread]);
      if (*body != values::EncodeCbor(expected)) {
        Fail("expected event " + Show(expected) + "\n    received " + Show(*body));
        return;
      }
      ++next[thread];
      ++tally.events;
      // While frames keep coming the stop is not looked at, so waiting events are drained before
      // the counts are compared.
      continue;
    }
    if (channel.Closed()) {
      Fail("callback channel closed by the host");
      return;
    }
    // Held only to the end of this pass, never during ReadFrame, so Posted is not kept waiting by
    // a poll.
    std::unique_lock<std::mutex> guard(lock);
    if (!stopped) continue;
    // No counts means that the start or the stop failed and was already reported.
    if (!posted) return;
    if (next == *posted) return;
    // Too many events can't be put right by waiting, so this fails at once; too few may still be
    // on their way.
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (next[i] > (*posted)[i]) {
        Fail("thread " + std::to_string(i) + " posted " + std::to_string((*posted)[i]) +
             " events, " + std::to_string(next[i]) + " arrived");
        return;
      }
    }
    // Set at the first idle poll that finds events missing after the stop, and not extended by
    // later arrivals.
    if (!deadline) deadline = peer::Clock::now() + settings.timeout;
    if (peer::Clock::now() >= *deadline) {
      std::string counts;
      for (std::size_t i = 0; i < next.size(); ++i) {
        counts += " thread " + std::to_string(i) + ": " + std::to_string(next[i]) + " of " +
                  std::to_string((*posted)[i]);
      }
      Fail("events missing:" + counts);
      return;
    }
  }
}

// Sets the counts and `stopped` under one lock, so the reader can't see the stop without the
// counts that belong to it.
void SoakObjectDriver::Posted(std::optional<std::vector<long>> counts) {
  std::lock_guard<std::mutex> guard(lock);
  if (counts) {
    for (long count : *counts) tally.eventsPosted += static_cast<std::uint64_t>(count);
  }
  posted = std::move(counts);
  stopped = true;
}

void SoakObjectDriver::Fail(const std::string& what) {
  tally.Fail("object " + std::to_string(objectId) + ": " + what);
}

}  // namespace reliability::soak
