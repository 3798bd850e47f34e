/*
 * Builds captures in memory, record by record, and checks the figures CaptureStatsCollector makes
 * of them: counts and latencies per member, lifetimes of objects, and the nearest-rank summary by
 * itself. Session appends host records and CBOR-encoded frames in call order; Stats() replays them
 * into a fresh collector and then calls Finish. The two tables that use Session attach object 1 on
 * "obj1" before a case runs, so a case adds only what is particular to it. Times go in as
 * microseconds. Latencies come out in microseconds, but object times and the duration of the
 * capture come out in nanoseconds.
 */
#include "tool/capture_stats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "peer/chunks.h"
#include "values/cbor_codec.h"
#include "values/message.h"

namespace tool {
namespace {

using capture::FieldKey;
using capture::Record;
using capture::RecordKind;
using ::testing::HasSubstr;

// The value takes eight bytes, least significant first, however small the number is: 11 becomes 0B
// followed by seven zero bytes. The cast to char keeps the lowest eight bits of each shifted
// value, so no mask is needed.
capture::Field Number(FieldKey key, std::uint64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>(value >> (8 * i));
  return {key, bytes};
}

// A hand-built capture: records at the times given, in microseconds since its start.
class Session {
 public:
  // The start record stands at time 0 and is the zero point of the other times: an attach at 1 is
  // expected as created at 1000 ns. Its arguments include "ctl", which the control case uses as
  // its channel.
  Session() {
    Host(0, RecordKind::kHostStart,
         {{FieldKey::kArgument, "/usr/bin/extrun"},
          {FieldKey::kArgument, "ctl"},
          {FieldKey::kArgument, "7"}});
  }

  // Object `id` of class `className` attached on `channel`, with its description: methods 0
  // (Echo) and 1 (Fail), property 0 (Counter).
  void Attach(std::uint64_t at, std::uint64_t id, const std::string& className,
              const std::string& channel) {
    // The attach record goes first because it ties the channel to the object id; the description
    // written on that channel can then be credited to the object. Both carry the same time, so
    // only their place in the list orders them.
    Host(at, RecordKind::kObjectAttach,
         {Number(FieldKey::kObjectId, id),
          Number(FieldKey::kSucceeded, 1),
          {FieldKey::kClassName, className},
          {FieldKey::kChannel, channel},
          {FieldKey::kCallbackChannel, "cb" + channel}});
    const auto method = [](int number, const char* name) {
      return values::Message{{"methodName", {name, name}},
                             {"methodNum", number},
                             {"hasRetVal", true},
                             {"nParams", 0},
                             {"params", values::Message::array()}};
    };
    // A describe reply that no request asked for: it supplies the names of the members, yet no
    // expected row counts it. The property has two names, and the figures are expected to show the
    // first, Counter.
    Written(at, channel,
            {{"type", 5},
             {"cls_id", id},
             {"result", true},
             {"version", 1},
             {"AddnInfo",
              {{"registerExtension", "Test"},
               {"nMethods", 2},
               {"nProps", 1},
               {"AutoFill", true},
               {"buf_dept", 0},
               {"methods", {method(0, "Echo"), method(1, "Fail")}},
               {"properties",
                {{{"propName", {"Counter", "Zaehler"}},
                  {"propNumber", 0},
                  {"redable", true},
                  {"writable", true}}}}}}});
  }
  // No description frame follows a failed attachment, so nothing names members for this object.
  // The record does not end the object either; a case adds End() for that.
  void FailedAttach(std::uint64_t at, std::uint64_t id, const std::string& reason) {
    Host(at, RecordKind::kObjectAttach,
         {Number(FieldKey::kObjectId, id),
          Number(FieldKey::kSucceeded, 0),
          {FieldKey::kClassName, "Nobody"},
          {FieldKey::kChannel, "objx"},
          {FieldKey::kCallbackChannel, "cbx"},
          {FieldKey::kReason, reason}});
  }
  void End(std::uint64_t at, std::uint64_t id, const std::string& reason) {
    Host(at, RecordKind::kObjectEnd,
         {Number(FieldKey::kObjectId, id), {FieldKey::kReason, reason}});
  }
  // Signal 11 while object `id` serves request type 2, a method call, for member 0. The record
  // holds only the number of the method, so the word Echo in the expected text has to come from
  // the description that Attach() wrote.
  void Crash(std::uint64_t at, std::uint64_t id) {
    Host(at, RecordKind::kCrash,
         {Number(FieldKey::kSignal, 11),
          Number(FieldKey::kObjectId, id),
          {FieldKey::kClassName, "Main"},
          Number(FieldKey::kRequestType, 2),
          Number(FieldKey::kMemberNumber, 0)});
  }
  // Names no object: those still open are expected to end at this moment, with this reason.
  void Quit(std::uint64_t at) { Host(at, RecordKind::kControlEnd, {{FieldKey::kReason, "quit"}}); }

  // Frames; each returns its body's size.
  std::size_t Read(std::uint64_t at, const std::string& channel, const values::Message& message) {
    return Frame(at, RecordKind::kFrameRead, channel, message);
  }
  std::size_t Written(std::uint64_t at, const std::string& channel,
                      const values::Message& message) {
    return Frame(at, RecordKind::kFrameWritten, channel, message);
  }

  // Each call replays the records into a new collector, so no figures carry over between calls.
  // `unfinished` reaches only Finish and stands for a host that stopped without completing its
  // capture.
  CaptureStats Stats(bool unfinished = false) const {
    CaptureStatsCollector collector;
    for (const Record& record : records_) collector.Note(record);
    return collector.Finish(unfinished);
  }

 private:
  // `at` is in microseconds and the record's time in nanoseconds, hence the factor: an `at` of 30
  // lies 30,000 after kStart.
  void Host(std::uint64_t at, RecordKind kind, std::vector<capture::Field> fields) {
    Record record{.kind = kind, .time = kStart + at * 1000};
    record.fields = std::move(fields);
    records_.push_back(std::move(record));
  }
  std::size_t Frame(std::uint64_t at, RecordKind kind, const std::string& channel,
                    const values::Message& message) {
    Record record{.kind = kind, .time = kStart + at * 1000, .channel = channel};
    record.body = values::EncodeCbor(message);
    // The announced size equals the size of the body, so these frames are neither cut nor
    // shortened.
    record.announced = static_cast<std::uint32_t>(record.body.size());
    records_.push_back(std::move(record));
    // The size is read from the stored record because `record` has been moved from by now.
    return records_.back().body.size();
  }

  // The host's clock is anything; the figures are differences.
  static constexpr std::uint64_t kStart = 5'000'000'000;
  // Replayed in the order of the calls. Nothing sorts by time, so a test has to append its records
  // in the order in which they would occur.
  std::vector<Record> records_;
};

values::Message Call(int number) {
  return {{"type", 2}, {"metNumber", number}, {"params", values::Message::array()}};
}
// The reply says cls_id 1 even when it is written on "obj2", so a case with two objects comes out
// right only if replies are matched to requests by channel.
values::Message Reply(int number, bool result) {
  return {{"type", 3}, {"cls_id", 1}, {"metNumber", number}, {"result", result}};
}

// The defaults let a case state only what differs from zero. An absent latency is itself an
// expectation, that the member has none, whereas absent byte totals are simply not compared.
struct Expected {
  bool control = false;
  std::string className;
  std::string request;
  std::string name;
  std::uint64_t calls = 0;
  std::uint64_t errors = 0;
  std::uint64_t callbacks = 0;
  std::uint64_t unanswered = 0;
  std::optional<LatencySummary> latency;
  // Checked when given.
  std::optional<std::uint64_t> bytesIn;
  std::optional<std::uint64_t> bytesOut;
};

TEST(CaptureStatsTest, FiguresPerMemberOfHandBuiltCaptures) {
  const struct {
    const char* name;
    // A case returns its expectations instead of listing them in the table, because byte totals
    // are known only once its frames have been encoded.
    std::function<std::vector<Expected>(Session&)> session;
  } kCases[] = {
      {"latencies by nearest rank",
       [](Session& s) {
         std::uint64_t at = 100;
         // Sorted, the samples are 10, 20, 30, 1000. The median has rank ceil(0.50 * 4) = 2, so
         // 20; p99 has rank ceil(0.99 * 4) = 4, so 1000. They are fed unsorted to show that order
         // of arrival has no effect.
         for (std::uint64_t latency : {30, 10, 1000, 20}) {
           s.Read(at, "obj1", Call(0));
           s.Written(at + latency, "obj1", Reply(0, true));
           // The step is larger than the longest latency, so each reply is recorded before the
           // next request. An overlap on one channel would leave the earlier request unanswered.
           at += 2000;
         }
         return std::vector<Expected>{{.className = "Main",
                                       .request = "call",
                                       .name = "Echo",
                                       .calls = 4,
                                       .latency = LatencySummary{10, 20, 1000, 1000}}};
       }},
      {"error messages and false results are errors",
       [](Session& s) {
         // Fail is called first but expected second, so rows do not follow the order of first use.
         s.Read(100, "obj1", Call(1));
         s.Written(110, "obj1", Reply(1, false));
         s.Read(200, "obj1", Call(0));
         // The error message carries no method number, so it has to be matched to the request open
         // on the channel. It still gives a latency, 205 - 200 = 5, beside the 3 of the next call.
         // With two samples the median is rank 1, so 3, and p99 is rank 2, so 5.
         s.Written(205, "obj1",
                   {{"type", 11}, {"cls_id", 1}, {"error_descr", "Invalid arguments"}});
         s.Read(300, "obj1", Call(0));
         s.Written(303, "obj1", Reply(0, true));
         return std::vector<Expected>{
             {.className = "Main",
              .request = "call",
              .name = "Echo",
              .calls = 2,
              .errors = 1,
              .latency = LatencySummary{3, 3, 5, 5}},
             {.className = "Main",
              .request = "call",
              .name = "Fail",
              .calls = 1,
              .errors = 1,
              .latency = LatencySummary{10, 10, 10, 10}},
         };
       }},
      {"call-backs and their answers belong to the request",
       [](Session& s) {
         // `in` sums the call and the answer to the call-back, `out` the two call-backs and the
         // reply. The latency runs from the call at 100 to the reply at 150, time spent in
         // call-backs included.
         std::uint64_t in = s.Read(100, "obj1", Call(0));
         std::uint64_t out = s.Written(110, "obj1", {{"type", 75}, {"cls_id", 1}});
         in += s.Read(120, "obj1", {{"type", 76}, {"result", true}});
         // Store a value takes no answer: the next frame of the platform is a request.
         out += s.Written(130, "obj1", {{"type", 64}, {"cls_id", 1}});
         out += s.Written(150, "obj1", Reply(0, true));
         // The get is a request of its own, so its frames are left out of `in` and `out`. Its row
         // also shows that the call before it was closed properly.
         s.Read(200, "obj1", {{"type", 8}, {"propNumber", 0}});
         s.Written(207, "obj1", {{"type", 9}, {"propNumber", 0}, {"result", true}});
         return std::vector<Expected>{
             {.className = "Main",
              .request = "call",
              .name = "Echo",
              .calls = 1,
              .callbacks = 2,
              .latency = LatencySummary{50, 50, 50, 50},
              .bytesIn = in,
              .bytesOut = out},
             {.className = "Main",
              .request = "get",
              .name = "Counter",
              .calls = 1,
              .latency = LatencySummary{7, 7, 7, 7}},
         };
       }},
      {"a chunked request counts once, from its last piece",
       [](Session& s) {
         std::uint64_t in = 0;
         std::uint64_t at = 100;
         // All pieces add to the bytes but together make one call. Its type and property number
         // can be read only from the joined text, since a piece alone is just a part of it.
         for (const values::Message& piece :
              peer::ChunkFrames(R"({"type":6,"propNumber":0,"value":"long"})", 3)) {
           in += s.Read(at, "obj1", piece);
           at += 10;
         }
         // `at` is already 10 past the last piece, so the reply comes 10 + 40 = 50 after it.
         // Counting from an earlier piece would give a larger figure.
         s.Written(at + 40, "obj1", {{"type", 7}, {"propNumber", 0}, {"result", true}});
         return std::vector<Expected>{{.className = "Main",
                                       .request = "set",
                                       .name = "Counter",
                                       .calls = 1,
                                       .latency = LatencySummary{50, 50, 50, 50},
                                       .bytesIn = in}};
       }},
      {"a request whose object ends first is unanswered",
       [](Session& s) {
         s.Read(100, "obj1", Call(0));
         // The call-back counts although neither it nor the call is ever answered. The end of the
         // object closes the call without a latency and without an error.
         s.Written(110, "obj1", {{"type", 77}, {"cls_id", 1}});
         s.End(500, 1, "end of channel");
         return std::vector<Expected>{{.className = "Main",
                                       .request = "call",
                                       .name = "Echo",
                                       .calls = 1,
                                       .callbacks = 1,
                                       .unanswered = 1}};
       }},
      {"members of the same class add up; unnamed numbers and other requests",
       [](Session& s) {
         s.Attach(50, 2, "Main", "obj2");
         // The two calls overlap on different channels, so each channel needs its own open
         // request. The replies give 102 - 101 = 1 and 104 - 100 = 4, both added to the one row
         // for Echo of class Main.
         s.Read(100, "obj1", Call(0));
         s.Read(101, "obj2", Call(0));
         s.Written(102, "obj2", Reply(0, true));
         s.Written(104, "obj1", Reply(0, true));
         // The description lists methods 0 and 1 only, so the row falls back to the number,
         // "method 9".
         s.Read(200, "obj2", Call(9));
         s.Written(201, "obj2", Reply(9, false));
         s.Read(300, "obj2", {{"type", 4}});
         s.Written(302, "obj2", {{"type", 5}, {"cls_id", 2}});
         // A type without a name of its own is still counted, under "request 99". Nothing is
         // written after it, so it ends unanswered.
         s.Read(400, "obj2", {{"type", 99}});
         return std::vector<Expected>{
             {.className = "Main",
              .request = "call",
              .name = "Echo",
              .calls = 2,
              .latency = LatencySummary{1, 1, 4, 4}},
             {.className = "Main",
              .request = "call",
              .name = "method 9",
              .calls = 1,
              .errors = 1,
              .latency = LatencySummary{1, 1, 1, 1}},
             {.className = "Main",
              .request = "describe",
              .calls = 1,
              .latency = LatencySummary{2, 2, 2, 2}},
             {.className = "Main", .request = "request 99", .calls = 1, .unanswered = 1},
         };
       }},
      {"control requests with replies",
       [](Session& s) {
         s.Read(10, "ctl", {{"type", 0}, {"version", "1"}});
         s.Written(15, "ctl", {{"type", 1}, {"result", true}});
         // Type 4 is a describe request on an object's channel, but on the control channel it is
         // expected to leave no row. It must not disturb the rows of its neighbours either.
         s.Read(20, "ctl", {{"type", 4}, {"channel", "obj9"}});
         s.Read(30, "ctl", {{"type", 37}, {"addntype", 2}});
         return std::vector<Expected>{
             {.control = true,
              .request = "init",
              .calls = 1,
              .latency = LatencySummary{5, 5, 5, 5}},
             {.control = true, .request = "list classes", .calls = 1, .unanswered = 1},
         };
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Session session;
    session.Attach(1, 1, "Main", "obj1");
    const std::vector<Expected> expected = c.session(session);
    const CaptureStats stats = session.Stats();
    // A fatal check, because the loop below indexes both lists by the same `i`; a missing row
    // would otherwise be read past the end.
    ASSERT_EQ(stats.members.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const MemberStats& member = stats.members[i];
      const Expected& want = expected[i];
      SCOPED_TRACE(want.request + " " + want.name);
      EXPECT_EQ(member.control, want.control);
      EXPECT_EQ(member.className, want.className);
      EXPECT_EQ(member.request, want.request);
      EXPECT_EQ(member.name, want.name);
      EXPECT_EQ(member.calls, want.calls);
      EXPECT_EQ(member.errors, want.errors);
      EXPECT_EQ(member.callbacks, want.callbacks);
      EXPECT_EQ(member.unanswered, want.unanswered);
      // Fatal as well: once both sides agree on having a latency, the block below can dereference
      // the member's whenever the expected one is set.
      ASSERT_EQ(member.latency.has_value(), want.latency.has_value());
      if (want.latency) {
        EXPECT_EQ(member.latency->min, want.latency->min);
        EXPECT_EQ(member.latency->median, want.latency->median);
        EXPECT_EQ(member.latency->p99, want.latency->p99);
        EXPECT_EQ(member.latency->max, want.latency->max);
      }
      if (want.bytesIn) {
        EXPECT_EQ(member.bytesIn, *want.bytesIn);
      }
      if (want.bytesOut) {
        EXPECT_EQ(member.bytesOut, *want.bytesOut);
      }
    }
  }
}

TEST(CaptureStatsTest, ObjectsSayWhenTheyWereCreatedAndWhenAndWhyTheyEnded) {
  const struct {
    const char* name;
    std::function<void(Session&)> session;
    // Passed to Stats(); true only in the case where the host was killed.
    bool unfinished;
    std::vector<ObjectStats> objects;
  } kCases[] = {
      {"ended by its channel",
       [](Session& s) { s.End(900, 1, "end of channel"); },
       false,
       {{.id = 1,
         .className = "Main",
         .channel = "obj1",
         .created = 1000,
         .ended = 900'000,
         .why = "end of channel"}}},
      {"a failed attachment",
       [](Session& s) {
         // The object is listed although it never attached. Its text joins two records: the reason
         // of the end, "attachment failed", and after the colon the reason of the attach record.
         s.FailedAttach(20, 2, "\"Initialize\" answered false");
         s.End(25, 2, "attachment failed");
         s.End(900, 1, "end of channel");
       },
       false,
       {{.id = 1,
         .className = "Main",
         .channel = "obj1",
         .created = 1000,
         .ended = 900'000,
         .why = "end of channel"},
        {.id = 2,
         .className = "Nobody",
         .channel = "objx",
         .created = 20'000,
         .ended = 25'000,
         .why = "attachment failed: \"Initialize\" answered false"}}},
      {"the host crashed in a call",
       [](Session& s) {
         // The crash happens in object 1 but takes the whole host down, so object 2 is expected to
         // end at the same 70,000 ns with the same text, which names object 1.
         s.Attach(30, 2, "Main", "obj2");
         s.Read(40, "obj1", Call(0));
         s.Crash(70, 1);
       },
       false,
       {{.id = 1,
         .className = "Main",
         .channel = "obj1",
         .created = 1000,
         .ended = 70'000,
         .why = "crash: signal 11 (Segmentation fault) in object 1 (Main) during the call of "
                "method 0 (Echo)"},
        {.id = 2,
         .className = "Main",
         .channel = "obj2",
         .created = 30'000,
         .ended = 70'000,
         .why = "crash: signal 11 (Segmentation fault) in object 1 (Main) during the call of "
                "method 0 (Echo)"}}},
      {"the host quit",
       [](Session& s) { s.Quit(80); },
       false,
       {{.id = 1,
         .className = "Main",
         .channel = "obj1",
         .created = 1000,
         .ended = 80'000,
         .why = "control loop ended: quit"}}},
      {"the host was killed",
       [](Session& s) { s.Read(40, "obj1", Call(0)); },
       true,
       {{.id = 1,
         .className = "Main",
         .channel = "obj1",
         .created = 1000,
         .why = "no end captured: the host did not finish the capture"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Session session;
    session.Attach(1, 1, "Main", "obj1");
    c.session(session);
    // When the capture is unfinished and no record ends the object, `ended` is expected to keep
    // its default and `why` says that no end was captured.
    const CaptureStats stats = session.Stats(c.unfinished);
    ASSERT_EQ(stats.objects.size(), c.objects.size());
    for (std::size_t i = 0; i < c.objects.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(stats.objects[i].id, c.objects[i].id);
      EXPECT_EQ(stats.objects[i].className, c.objects[i].className);
      EXPECT_EQ(stats.objects[i].channel, c.objects[i].channel);
      EXPECT_EQ(stats.objects[i].created, c.objects[i].created);
      EXPECT_EQ(stats.objects[i].ended, c.objects[i].ended);
      EXPECT_EQ(stats.objects[i].why, c.objects[i].why);
    }
  }
}

// A request in hand when the capture ends is unanswered, as is one followed by another
// request without a reply between them.
TEST(CaptureStatsTest, RequestsLeftOpenAreUnanswered) {
  Session session;
  session.Attach(1, 1, "Main", "obj1");
  session.Read(10, "obj1", Call(0));
  // Arrives while Echo is still open on the same channel, which closes Echo as unanswered; the
  // reply at 25 then belongs to Fail.
  session.Read(20, "obj1", Call(1));
  session.Written(25, "obj1", Reply(1, true));
  // The capture stops with this call open. Fail therefore has two calls, one unanswered, and a
  // single latency of 25 - 20 = 5.
  session.Read(30, "obj1", Call(1));
  const CaptureStats stats = session.Stats(true);
  ASSERT_EQ(stats.members.size(), 2u);
  EXPECT_EQ(stats.members[0].name, "Echo");
  EXPECT_EQ(stats.members[0].unanswered, 1u);
  EXPECT_FALSE(stats.members[0].latency);
  EXPECT_EQ(stats.members[1].name, "Fail");
  EXPECT_EQ(stats.members[1].calls, 2u);
  EXPECT_EQ(stats.members[1].unanswered, 1u);
  ASSERT_TRUE(stats.members[1].latency);
  EXPECT_EQ(stats.members[1].latency->max, 5u);
  // One start record, the attach record with its description, and four frames make seven. The
  // duration is the time of the last record less that of the first, 30 microseconds or 30,000 ns.
  EXPECT_EQ(stats.records, 7u);
  EXPECT_EQ(stats.duration, 30'000u);
}

// count, count - 1, ..., 1.
std::vector<std::uint32_t> Descending(std::uint32_t count) {
  std::vector<std::uint32_t> samples;
  for (std::uint32_t i = count; i >= 1; --i) samples.push_back(i);
  return samples;
}

// The hundreds pin down the rounding. For 100 samples the ranks are exactly 50 and 99; for 101
// they are 50.5 and 99.99, rounded up to 51 and 100. As the samples are 1 to count, each rank is
// also the expected value.
TEST(CaptureStatsTest, NearestRankOfLatencies) {
  const struct {
    const char* name;
    std::vector<std::uint32_t> samples;
    LatencySummary summary;
  } kCases[] = {
      {"one", {7}, {7, 7, 7, 7}},
      {"two", {9, 3}, {3, 3, 9, 9}},
      {"a hundred", Descending(100), {1, 50, 99, 100}},
      {"a hundred and one", Descending(101), {1, 51, 100, 101}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The table is const, so each case hands over a copy of its own that may be reordered.
    std::vector<std::uint32_t> samples = c.samples;
    const std::optional<LatencySummary> summary = SummarizeLatencies(samples);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->min, c.summary.min);
    EXPECT_EQ(summary->median, c.summary.median);
    EXPECT_EQ(summary->p99, c.summary.p99);
    EXPECT_EQ(summary->max, c.summary.max);
  }
  // Without samples there is no summary at all, rather than one of zeros.
  std::vector<std::uint32_t> none;
  EXPECT_FALSE(SummarizeLatencies(none));
}

}  // namespace
}  // namespace tool
