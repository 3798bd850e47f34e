/*
 * Checks that what the capture writer puts in a file comes back from the capture reader. The
 * fixture tests write through transport::capture into a file in /tmp and read it back with
 * ParseCapture, ReadCaptureFile or CaptureReader; the table of faulty files is built byte by byte
 * with Header, RawRecord and Join. A file that cannot be read as a capture gives an `error` and no
 * records, while a fault further on gives a `warning` and keeps the records before it. The writer
 * is a set of free functions whose state outlives a fixture, so each test has to leave it stopped.
 */
#include "capture/capture_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "peer/unique_id.h"
#include "transport/capture.h"

namespace capture {
namespace {

namespace writer = transport::capture;
namespace format = wire::capture_format;
using ::testing::HasSubstr;

using Bytes = std::vector<std::uint8_t>;

// Reads through the stream buffer, so whitespace bytes are kept. A file that cannot be opened
// gives an empty vector, not an error.
Bytes FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A capture file of the test's own, captured into between Start and Stop; removed at the end.
class CaptureFileTest : public ::testing::Test {
 protected:
  // A new fixture is built for each test, so each test asks for its own path.
  CaptureFileTest() : path("/tmp/extrun_capture_test." + std::to_string(peer::UniqueId())) {}
  ~CaptureFileTest() override {
    // Also reached when an ASSERT has left the test early, so capturing does not run on into the
    // next test. It comes before the removal, while the path still names the file captured into.
    writer::StopForTesting();
    std::filesystem::remove(path);
  }

  // ASSERT_TRUE needs a function returning void, which is why success is not handed back.
  void Start() { ASSERT_TRUE(writer::Start(path)); }
  // Stops before reading, so the result is that of a finished file, without the zeros a running
  // capture has at its end.
  Capture Stop() {
    writer::StopForTesting();
    return ReadCaptureFile(path);
  }

  void RecordFrame(format::RecordKind kind, std::string_view channel, const Bytes& body,
                   std::uint8_t flags = 0) {
    // The announced size is the body's own size, so a frame recorded here counts as kept in full
    // unless `flags` says otherwise.
    writer::RecordFrame(kind, flags, channel, body.data(), body.size(),
                        static_cast<std::uint32_t>(body.size()));
  }

  const std::string path;
};

// Records of every kind, as the host writes them.
void WriteSession() {
  // Each call below adds one record, five in all. The tests that use this function count on five,
  // and on record 6 being the first one missing.
  const Bytes request = {0xA1, 0x64, 't', 'y', 'p', 'e', 0x02};
  writer::Record(format::RecordKind::kHostStart, writer::Fields()
                                                     .Add(FieldKey::kHostId, std::uint64_t{42})
                                                     .Add(FieldKey::kArgument, "ctl")
                                                     .Add(FieldKey::kArgument, "42")
                                                     .Add(FieldKey::kVersion, "0.1.0"));
  writer::RecordFrame(RecordKind::kFrameRead, 0, "ctl", request.data(), request.size(),
                      request.size());
  writer::RecordLibraryLoad("/no/such/library.so", "cannot open it");
  // The smallest frame there can be: no body at all, passed as a null pointer with size 0.
  writer::RecordFrame(RecordKind::kFrameWritten, format::kFrameIncomplete, "obj1", nullptr, 0, 0);
  writer::Record(format::RecordKind::kControlEnd, writer::Fields().Add(FieldKey::kReason, "quit"));
}

// Writes six records and checks them by position, so the order of the writer calls here and the
// indexes below must change together.
TEST_F(CaptureFileTest, EveryRecordReadsBackAsItWasWritten) {
  Start();
  const Bytes body = {0, 1, 2, 0xFF};
  RecordFrame(RecordKind::kFrameRead, "ctl", body);
  RecordFrame(RecordKind::kFrameWritten, "obj7", Bytes{9, 8}, format::kFrameIncomplete);
  writer::Record(RecordKind::kHostStart, writer::Fields()
                                             .Add(FieldKey::kHostId, std::uint64_t{42})
                                             .Add(FieldKey::kArgument, "ctl")
                                             .Add(FieldKey::kArgument, "42")
                                             .Add(FieldKey::kVersion, "0.1.0"));
  // Tells the writer which object this thread serves; the load and the crash below carry 7 without
  // being given it.
  writer::EnterObject(7, "Main");
  {
    // The request lasts as long as this block. The two records inside carry its numbers, 2 and 3;
    // the crash after the block has -1 for both.
    writer::ServingRequest request(2, 3);
    writer::RecordLibraryLoad("/no/such/library.so", "cannot open it");
    writer::RecordCrash(SIGSEGV);
  }
  writer::RecordCrash(SIGTERM);
  const Capture capture = Stop();

  ASSERT_EQ(capture.error, "");
  EXPECT_EQ(capture.warning, "");
  EXPECT_EQ(capture.version, format::kVersion);
  ASSERT_EQ(capture.records.size(), 6u);
  // Times may be equal, as two records can fall within one tick of the clock, but they must not go
  // back.
  for (std::size_t i = 1; i < capture.records.size(); ++i) {
    EXPECT_LE(capture.records[i - 1].time, capture.records[i].time);
  }

  const Record& read = capture.records[0];
  EXPECT_TRUE(read.IsFrame() && !read.Written() && !read.Incomplete());
  EXPECT_EQ(read.channel, "ctl");
  EXPECT_EQ(read.body, body);
  EXPECT_EQ(read.announced, 4u);
  const Record& written = capture.records[1];
  EXPECT_TRUE(written.IsFrame() && written.Written() && written.Incomplete());
  EXPECT_EQ(written.channel, "obj7");
  EXPECT_EQ(written.body, (Bytes{9, 8}));

  const Record& start = capture.records[2];
  EXPECT_EQ(start.kind, RecordKind::kHostStart);
  EXPECT_EQ(start.Number(FieldKey::kHostId), 42u);
  // An argument was added twice under one key: Texts gives both in the order written, where Text
  // would give just the first.
  EXPECT_EQ(start.Texts(FieldKey::kArgument), (std::vector<std::string>{"ctl", "42"}));
  EXPECT_EQ(start.Text(FieldKey::kVersion), "0.1.0");
  // A key the record does not have reads as nullopt, which keeps it apart from an empty text.
  EXPECT_EQ(start.Text(FieldKey::kPath), std::nullopt);

  // The calling thread's object and request say who loaded and who crashed.
  const Record& load = capture.records[3];
  EXPECT_EQ(load.kind, RecordKind::kLibraryLoad);
  EXPECT_EQ(load.Text(FieldKey::kPath), "/no/such/library.so");
  EXPECT_EQ(load.Text(FieldKey::kLoader), "object");
  EXPECT_EQ(load.Number(FieldKey::kObjectId), 7u);
  EXPECT_EQ(load.Number(FieldKey::kSucceeded), 0u);
  EXPECT_EQ(load.Text(FieldKey::kError), "cannot open it");

  const Record& crash = capture.records[4];
  EXPECT_EQ(crash.kind, RecordKind::kCrash);
  EXPECT_EQ(crash.Number(FieldKey::kSignal), static_cast<std::uint64_t>(SIGSEGV));
  EXPECT_EQ(crash.Number(FieldKey::kObjectId), 7u);
  EXPECT_EQ(crash.Text(FieldKey::kClassName), "Main");
  // Signed reads the same 64 bits as Number, so the -1 checked further down would come out of
  // Number as the largest 64-bit value.
  EXPECT_EQ(crash.Signed(FieldKey::kRequestType), 2);
  EXPECT_EQ(crash.Signed(FieldKey::kMemberNumber), 3);
  // value_or turns a missing backtrace into an empty text, so the check fails with a message
  // instead of reading an empty optional.
  EXPECT_THAT(crash.Text(FieldKey::kBacktrace).value_or(""), HasSubstr("extrun_capture_test"));
  // Outside a request again.
  EXPECT_EQ(capture.records[5].Signed(FieldKey::kRequestType), -1);
  EXPECT_EQ(capture.records[5].Signed(FieldKey::kMemberNumber), -1);
}

// Parses every prefix of a real capture, from no bytes to the whole file, and works out from the
// size fields alone what each prefix must give.
TEST_F(CaptureFileTest, AFileCutAtAnyByteIsReadUpToItsLastWholeRecord) {
  Start();
  WriteSession();
  // Only the stop matters here: it cuts the file after its last record, without which the walk
  // over the sizes below would run into zeros.
  Stop();
  const Bytes bytes = FileBytes(path);
  const Capture whole = ParseCapture(bytes.data(), bytes.size());
  ASSERT_EQ(whole.error, "");
  ASSERT_EQ(whole.warning, "");
  ASSERT_EQ(whole.records.size(), 5u);
  // Where each record ends.
  std::vector<std::size_t> ends;
  std::size_t at = format::kHeaderSize;
  while (at < bytes.size()) {
    // The size field is little-endian and does not count its own 4 bytes, hence the 4 added. A
    // record whose field says 12 takes 16 bytes, so one starting at offset 100 ends at 116.
    at += 4 + (bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    ends.push_back(at);
  }
  // Proves the walk met each record exactly; an offset that had slipped would not end on the last
  // byte.
  ASSERT_EQ(ends.back(), bytes.size());

  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    SCOPED_TRACE("cut after " + std::to_string(size) + " bytes");
    const Capture cut = ParseCapture(bytes.data(), size);
    if (size < format::kHeaderSize) {
      EXPECT_EQ(cut.error, "not a capture file");
      EXPECT_TRUE(cut.records.empty());
      continue;
    }
    ASSERT_EQ(cut.error, "");
    // Counts the records that end at or before the cut. With ends at 40 and 70, a cut at 69 leaves
    // one whole record and a cut at 70 leaves two.
    std::size_t wholeRecords = 0;
    while (wholeRecords < ends.size() && ends[wholeRecords] <= size) ++wholeRecords;
    ASSERT_EQ(cut.records.size(), wholeRecords);
    // With no whole record the only clean end is right after the header, and ends[wholeRecords -
    // 1] would not exist.
    const bool atABoundary =
        wholeRecords == 0 ? size == format::kHeaderSize : ends[wholeRecords - 1] == size;
    if (atABoundary) {
      EXPECT_EQ(cut.warning, "");
    } else {
      // A cut that leaves only zero bytes of the next record reads as room given ahead.
      EXPECT_THAT(cut.warning, HasSubstr("record " + std::to_string(wholeRecords + 1)));
    }
    for (std::size_t i = 0; i < wholeRecords; ++i) {
      EXPECT_EQ(cut.records[i].time, whole.records[i].time);
      EXPECT_EQ(cut.records[i].body, whole.records[i].body);
      EXPECT_EQ(cut.records[i].fields.size(), whole.records[i].fields.size());
    }
  }
}

// The magic bytes and then the version, least significant byte first: version 2 becomes 2, 0, 0,
// 0.
Bytes Header(std::uint32_t version = format::kVersion) {
  Bytes header(std::begin(format::kMagic), std::end(format::kMagic));
  for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
  return header;
}

// A record of `kind` around `payload`, its size field saying `size` unless given.
Bytes RawRecord(std::uint8_t kind, const Bytes& payload, std::optional<std::uint32_t> size = {}) {
  // As in a real file, the size leaves out its own 4 bytes. Passing `size` makes it disagree with
  // the payload: 4 claims less than a record header, and 0 stands for a record that was begun and
  // not finished.
  const std::uint32_t told =
      size.value_or(static_cast<std::uint32_t>(format::kRecordHeaderSize - 4 + payload.size()));
  Bytes record;
  for (int i = 0; i < 4; ++i) record.push_back(static_cast<std::uint8_t>(told >> (8 * i)));
  record.push_back(kind);
  // Fills up the record header: 4 bytes of size, 1 of kind and these 11 make 16.
  record.insert(record.end(), 11, 0);
  record.insert(record.end(), payload.begin(), payload.end());
  return record;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The record a host writes in the room kept for it when its file can grow no more.
Bytes StopRecord() {
  const std::string reason = "no room left on its disk";
  // A field is one byte of key, four of length and then its bytes. The reason has 24 bytes, so the
  // length fits in the low byte and the payload is 1 + 4 + 24 = 29 bytes.
  Bytes payload = {static_cast<std::uint8_t>(FieldKey::kReason),
                   static_cast<std::uint8_t>(reason.size()), 0, 0, 0};
  payload.insert(payload.end(), reason.begin(), reason.end());
  return RawRecord(static_cast<std::uint8_t>(RecordKind::kCaptureStop), payload);
}

TEST(CaptureReaderTest, FilesThatDoNotHoldTogetherAreRefusedOrReadUpToTheFault) {
  // `records` counts the records kept, while the warnings number them from 1, so a fault in record
  // 2 goes with one kept record. The payload {11, 5, 0, 0, 0, 'q'} is a field with key 11 that
  // claims 5 bytes and has 1; the frame's {0, 0, 0, 0, 9, 0, 'c'} claims a channel name of 9 bytes
  // and has 1. A stop record is itself kept: a capture that stopped after 2 records gives 3. A
  // fault behind the stop record takes its place in the warning.
  const struct {
    const char* name;
    Bytes file;
    std::string error;
    std::string warning;
    std::size_t records;
  } kCases[] = {
      {"empty file", {}, "not a capture file", "", 0},
      {"some other file", Text("{\"type\": 1, \"result\": true}"), "not a capture file", "", 0},
      {"a later version", Header(2), "capture format version 2", "", 0},
      {"header alone", Header(), "", "", 0},
      {"record smaller than its own header", Join({Header(), RawRecord(20, {}, 4), Bytes(16, 0)}),
       "", "record 1 is malformed", 0},
      {"frame whose channel name passes its end",
       Join({Header(), RawRecord(20, {}), RawRecord(1, {0, 0, 0, 0, 9, 0, 'c'})}), "",
       "record 2 (frame read) is malformed", 1},
      {"field that passes the end of its record",
       Join({Header(), RawRecord(20, {11, 5, 0, 0, 0, 'q'})}), "",
       "record 1 (control loop end) is malformed", 0},
      {"record of a kind not known yet, kept whole", Join({Header(), RawRecord(99, Text("xyz"))}),
       "", "", 1},
      {"record begun and never finished",
       Join({Header(), RawRecord(20, {}), RawRecord(20, {11, 1, 0, 0, 0, 'q'}, 0)}), "",
       "record 2 was never finished", 1},
      {"zeros after the last record", Join({Header(), RawRecord(20, {}), Bytes(100, 0)}), "",
       "the host did not finish the capture: zero bytes where record 2 would begin", 1},
      {"capture stopped for want of room, then zeros",
       Join({Header(), RawRecord(16, {}), RawRecord(20, {}), StopRecord(), Bytes(100, 0)}), "",
       "the capture stopped after 2 records: no room left on its disk", 3},
      {"capture stopped at the very end of the file",
       Join({Header(), RawRecord(16, {}), StopRecord()}), "",
       "the capture stopped after 1 record: no room left on its disk", 2},
      {"capture stopped, then a record that does not hold together",
       Join({Header(), StopRecord(), RawRecord(20, {11, 5, 0, 0, 0, 'q'})}), "",
       "record 2 (control loop end) is malformed", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Capture capture = ParseCapture(c.file.data(), c.file.size());
    // Every text contains the empty string, so for a case that expects no error this check passes
    // whatever came; the comparison of empty() on the next line is what catches an unexpected one.
    // The warning is checked in the same two steps.
    EXPECT_THAT(capture.error, HasSubstr(c.error));
    EXPECT_EQ(capture.error.empty(), c.error.empty());
    EXPECT_THAT(capture.warning, HasSubstr(c.warning));
    EXPECT_EQ(capture.warning.empty(), c.warning.empty());
    // One short line.
    EXPECT_EQ(capture.warning.find('\n'), std::string::npos);
    EXPECT_LE(capture.warning.size(), 100u);
    EXPECT_EQ(capture.records.size(), c.records);
  }
  // The table checks only how many records are kept. This looks into the one of unknown kind: its
  // payload is kept as the body, and its name is made from the number.
  const Bytes unknown = Join({Header(), RawRecord(99, Text("xyz"))});
  const Capture capture = ParseCapture(unknown.data(), unknown.size());
  ASSERT_EQ(capture.records.size(), 1u);
  EXPECT_EQ(capture.records[0].body, Text("xyz"));
  EXPECT_EQ(KindName(capture.records[0].kind), "record kind 99");
}

// The reader holds one record at a time, its buffers reused, and reads the file again after
// Rewind; records a host adds after the file was opened are not read.
TEST_F(CaptureFileTest, TheReaderGivesOneRecordAtATimeAndAgainAfterRewind) {
  // Capturing is over before the reader is opened, so its two passes can be compared with one
  // parse of the same bytes.
  Start();
  WriteSession();
  Stop();
  const Bytes bytes = FileBytes(path);
  const Capture whole = ParseCapture(bytes.data(), bytes.size());
  ASSERT_EQ(whole.records.size(), 5u);
  CaptureReader reader(path);
  ASSERT_EQ(reader.Error(), "");
  EXPECT_EQ(reader.Version(), format::kVersion);
  Record record;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass + 1));
    for (const Record& expected : whole.records) {
      ASSERT_TRUE(reader.Next(record));
      EXPECT_EQ(record.kind, expected.kind);
      EXPECT_EQ(record.time, expected.time);
      EXPECT_EQ(record.channel, expected.channel);
      EXPECT_EQ(record.body, expected.body);
      ASSERT_EQ(record.fields.size(), expected.fields.size());
      for (std::size_t i = 0; i < record.fields.size(); ++i) {
        EXPECT_EQ(record.fields[i].bytes, expected.fields[i].bytes);
      }
      // The place of `expected` in the vector, counted from 1. On the second pass it holds only if
      // Rewind set the count back to 0.
      EXPECT_EQ(reader.Count(), static_cast<std::size_t>(&expected - whole.records.data()) + 1);
    }
    // Asked twice, because a reader at its end must stay there and not start over or report a
    // fault.
    EXPECT_FALSE(reader.Next(record));
    EXPECT_FALSE(reader.Next(record));
    EXPECT_EQ(reader.Warning(), "");
    EXPECT_FALSE(reader.Unfinished());
    // Also runs after the second pass, so the loop below reads the file once more from its first
    // record.
    reader.Rewind();
  }
  // Adds a size field that says 32 with nothing behind it. The reader opened before this still
  // finds five records and no warning; had it taken in the new bytes, it would have met a record
  // cut short. The length 4 is given because the text contains zero bytes.
  std::ofstream(path, std::ios::binary | std::ios::app).write("\x20\0\0\0", 4);
  while (reader.Next(record)) {
  }
  EXPECT_EQ(reader.Count(), 5u);
  EXPECT_EQ(reader.Warning(), "");

  const CaptureReader missing(path + ".missing");
  EXPECT_THAT(missing.Error(), HasSubstr("cannot open " + path + ".missing"));
}

// A reader of a running host's capture reads on when asked: the records written since, after
// the last whole one it read, and the header of a file that had none yet.
TEST_F(CaptureFileTest, ReadOnTakesInWhatARunningHostWroteSince) {
  Start();
  writer::Record(RecordKind::kHostStart,
                 writer::Fields().Add(FieldKey::kHostId, std::uint64_t{42}));
  // Opened while the writer is still capturing into the same file, so what follows the one record
  // so far is room given ahead.
  CaptureReader reader(path);
  Record record;
  ASSERT_TRUE(reader.Next(record));
  EXPECT_FALSE(reader.Next(record));
  EXPECT_TRUE(reader.Unfinished());
  RecordFrame(RecordKind::kFrameRead, "ctl", Text("ab"));
  // The new record is in the file by now, but the reader keeps to what it took in when opened
  // until ReadOn is called.
  EXPECT_FALSE(reader.Next(record));
  reader.ReadOn();
  ASSERT_TRUE(reader.Next(record));
  EXPECT_EQ(record.channel, "ctl");
  EXPECT_EQ(record.body, Text("ab"));
  // The count runs on over ReadOn, unlike after Rewind.
  EXPECT_EQ(reader.Count(), 2u);
  EXPECT_FALSE(reader.Next(record));
  EXPECT_TRUE(reader.Unfinished());
  // The finished capture is cut after its last record.
  writer::Finish();
  // Finishing changed the file, not the reader: only after reading on can it see that the zeros
  // are gone and that the capture ended in order.
  reader.ReadOn();
  EXPECT_FALSE(reader.Next(record));
  EXPECT_FALSE(reader.Unfinished());
  EXPECT_EQ(reader.Warning(), "");
  EXPECT_EQ(reader.Count(), 2u);

  const Bytes whole = FileBytes(path);
  const std::string later = path + ".later";
  // A temporary stream that creates an empty file and closes it at once. The reader opened on it
  // starts with an error, which ReadOn has to clear once the header is there.
  std::ofstream{later, std::ios::binary};
  CaptureReader early(later);
  EXPECT_EQ(early.Error(), "not a capture file");
  // This stream too is closed at the end of the statement, so all bytes are in the file before
  // ReadOn looks.
  std::ofstream(later, std::ios::binary)
      .write(reinterpret_cast<const char*>(whole.data()),
             static_cast<std::streamsize>(whole.size()));
  early.ReadOn();
  EXPECT_EQ(early.Error(), "");
  std::size_t records = 0;
  while (early.Next(record)) ++records;
  EXPECT_EQ(records, 2u);
  std::filesystem::remove(later);
}

// Eight threads write 200 frames each, 1600 records and about 16 MB of bodies. A record torn or
// mixed with another would break the sizes, and so the warning or the count, or put a foreign
// letter in a body.
TEST_F(CaptureFileTest, RecordsOfConcurrentThreadsFollowOneAnotherWhole) {
  Start();
  constexpr int kThreads = 8;
  constexpr int kFrames = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      // Length and letter both depend on the thread: thread 3 writes 10003 times 'd' on channel
      // cb3, so a body can be traced to its writer.
      const Bytes body(10000 + t, static_cast<std::uint8_t>('a' + t));
      for (int i = 0; i < kFrames; ++i) {
        RecordFrame(RecordKind::kFrameWritten, "cb" + std::to_string(t), body);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const Capture capture = Stop();
  ASSERT_EQ(capture.warning, "");
  ASSERT_EQ(capture.records.size(), static_cast<std::size_t>(kThreads * kFrames));
  for (const Record& record : capture.records) {
    // Takes the thread from the last digit of the channel name, which works for at most ten
    // threads.
    const int t = record.channel.back() - '0';
    ASSERT_EQ(record.body, Bytes(10000 + t, static_cast<std::uint8_t>('a' + t)));
  }
}

TEST_F(CaptureFileTest, CapturesIntoAPrivateFileAndRefusesWhatATraceRefuses) {
  Start();
  struct stat status = {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // The mask keeps the permission bits and the set-id and sticky bits and drops the file type, so
  // the mode must be exactly 0600.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  Stop();
  // A file of ours that is already there starts afresh.
  std::ofstream(path) << "an earlier capture";
  Start();
  const Capture emptied = Stop();
  EXPECT_EQ(emptied.error, "");
  // The file held text that is no capture. No error and no records means that Start emptied it and
  // wrote a header.
  EXPECT_TRUE(emptied.records.empty());

  const std::string target = path + ".target";
  const struct {
    const char* name;
    std::function<void()> prepare;
  } kCases[] = {
      {"symbolic link", [&] { std::filesystem::create_symlink(target, path); }},
      {"hard link", [&] { std::filesystem::create_hard_link(target, path); }},
      {"directory", [&] { std::filesystem::create_directory(path); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left at the path. A symbolic link is removed itself, not what it
    // points to, so the target outlives it.
    std::filesystem::remove_all(path);
    std::ofstream(target) << "keep me";
    c.prepare();
    EXPECT_FALSE(writer::Start(path));
    EXPECT_FALSE(writer::Enabled());
    // For both links, writing through the path would have changed the target; its text shows that
    // Start refused before emptying anything.
    EXPECT_EQ(FileBytes(target), Text("keep me"));
  }
  std::filesystem::remove_all(path);
  std::filesystem::remove(target);
}

// While the host runs (or after it died) the file holds its records and then the room given
// ahead, zeros; finishing cuts them off.
TEST_F(CaptureFileTest, RoomGivenAheadIsZerosUntilTheCaptureIsFinished) {
  Start();
  WriteSession();
  // Read without stopping first, which is how the file of a host that died would look.
  const Capture running = ReadCaptureFile(path);
  EXPECT_EQ(running.records.size(), 5u);
  EXPECT_EQ(running.warning,
            "the host did not finish the capture: zero bytes where record 6 would begin");
  CaptureReader reader(path);
  Record record;
  while (reader.Next(record)) {
  }
  EXPECT_TRUE(reader.Unfinished());
  // Finish also switches capturing off, and the file then ends with its last record.
  writer::Finish();
  EXPECT_FALSE(writer::Enabled());
  const Capture finished = ReadCaptureFile(path);
  EXPECT_EQ(finished.records.size(), 5u);
  EXPECT_EQ(finished.warning, "");
}

TEST(CaptureWriterTest, NothingIsRecordedWhileCapturingIsOff) {
  // Holds in whatever order the tests run, since the fixture's destructor stops the writer after
  // each of its tests.
  ASSERT_FALSE(writer::Enabled());
  const Bytes body = {1, 2, 3};
  // No file to write to: these must return at once and touch nothing.
  writer::RecordFrame(RecordKind::kFrameRead, 0, "ctl", body.data(), body.size(), 3);
  writer::Record(RecordKind::kControlEnd, writer::Fields().Add(FieldKey::kReason, "quit"));
  // Only passes the signal's number; no signal is raised.
  writer::RecordCrash(SIGSEGV);
  EXPECT_FALSE(writer::Enabled());
}

}  // namespace
}  // namespace capture
