// capture show, replay, and what the tool says when its own host fails, through the built
// program, the built host and real component libraries.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_reader.h"
#include "components/full_component.h"
#include "peer/chunks.h"
#include "peer/platform.h"
#include "peer/protocol.h"
#include "peer/session.h"
#include "peer/unique_id.h"
#include "tool/tool.h"
#include "tool/tool_process.h"
#include "values/cbor_codec.h"
#include "values/message.h"

namespace tool {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::RunProgram;
using ::testing::StartsWith;
using testing::ToolRun;

const std::string kFull = EXTRUN_TEST_COMPONENT_FULL;
// This build differs from kFull in what JoinEventThreads returns, 13 instead of 12, which gives
// replay a difference to find.
const std::string kFullAltered = EXTRUN_TEST_COMPONENT_FULL_ALTERED;
const std::string kHostile = EXTRUN_TEST_COMPONENT_HOSTILE;
const std::string kNullWriter = EXTRUN_HOST_FAULTY_COMPONENT;
// Its constructor writes "loaded" into the file named by EXTRUN_TEST_UNLOAD_MARK.
const std::string kMarking = EXTRUN_TEST_COMPONENT_UNLOAD_MARK;

// Runs the built program as a process of its own and waits for its status, output and error text.
// Variables in `environment` reach the host too, which the tool starts; that is how a test
// switches capturing on.
ToolRun Tool(const std::vector<std::string>& arguments, const std::string& input = "",
             const testing::Environment& environment = {}) {
  return RunProgram(EXTRUN_PLATFORM_TOOL, arguments, input, environment);
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text comes back.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// A capture file of the test's own, removed at the end; the tool's host writes it when the
// tool runs with Environment().
class CaptureFile {
 public:
  // Only makes up a name and creates no file, so what is found there later was written by a host
  // or by the test.
  CaptureFile()
      : path(std::filesystem::temp_directory_path() /
             ("extrun_tool_capture." + std::to_string(peer::UniqueId()))) {}
  // Removing a file that was never written is no error, so a test that stopped early cleans up
  // without trouble. Other files named after the path, such as path + ".cut", are the test's to
  // remove.
  ~CaptureFile() { std::filesystem::remove(path); }
  // A copy would remove the file while the first object still needs it.
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  testing::Environment Environment() const { return {{"EXTRUN_CAPTURE", path}}; }
  // Reads in binary mode, since the tests look at single bytes; a missing file gives an empty
  // string.
  std::string Bytes() const {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  const std::string path;
};

// Calls with call-backs answered (a stored binary value read back, an alert, a confirmation, a
// binary value written), and events posted by three component threads at once.
const char kSessionScript[] =
    R"({"type": 2, "metNumber": "ReadValue", "params": ["Key", null, 0]}
{"type": 2, "metNumber": "WriteValue", "params": ["Blob", "@hex:DEADBEEF"]}
{"type": 2, "metNumber": "ShowAlert", "params": ["Hello"]}
{"type": 2, "metNumber": "AskConfirmation", "params": ["Sure?", 0]}
{"type": 2, "metNumber": "StartEventThreads", "params": [3, 4]}
{"type": 2, "metNumber": "JoinEventThreads", "params": []}
)";

// Fills `capture` with the session above. A failed ASSERT leaves only this function, so the
// calling test goes on and fails at its own checks.
void CaptureSession(const CaptureFile& capture) {
  const ToolRun run = Tool({"run", "--value", "Key=@hex:00FF10", kFull, "Callbacks", "-"},
                           kSessionScript, capture.Environment());
  ASSERT_EQ(run.status, 0) << run.err;
  // The number is the count of posted events: three threads with four events each make 12. Joining
  // the threads before the end also puts all their events into the capture.
  ASSERT_THAT(run.out, HasSubstr("\"retVal\":12"));
}

TEST(CaptureCommandsTest, CapturedSessionReplaysIdenticallyAndANewBuildsDifferenceIsNamed) {
  CaptureFile capture;
  CaptureSession(capture);

  // Events of three threads may come in another order on each run, and replay must still find the
  // sessions equal, with nothing on standard error.
  const ToolRun same = Tool({"replay", "--library", kFull, capture.path});
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  EXPECT_THAT(same.out, StartsWith("replayed " + capture.path + ": the host answered as captured"));
  EXPECT_EQ(same.err, "");

  const ToolRun altered = Tool({"replay", "--library", kFullAltered, capture.path});
  // Status 1 stands for a session that ran but differed; a capture that cannot be replayed at all
  // gives 2 in the tests below.
  EXPECT_EQ(altered.status, 1) << altered.out << altered.err;
  EXPECT_THAT(altered.out, HasSubstr("the reply 3 to the call of method 16 (JoinEventThreads) on "
                                     "the object channel obj1 of object 1 (Callbacks): \"retVal\": "
                                     "captured 12, came 13"));
}

TEST(CaptureCommandsTest, ShowGivesEveryFrameAndHostRecordWithBinaryValuesMarked) {
  CaptureFile capture;
  CaptureSession(capture);

  const ToolRun show = Tool({"capture", "show", capture.path});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(show.err, "");
  // The parts are looked for one by one and not in order, since the threads make the order of the
  // events vary.
  for (const std::string& part : {
           std::string("host start: extrun "),
           "library load by control: " + kFull + " loaded",
           std::string("  ctl  host->platform  {\"result\":true,\"type\":1}"),
           std::string("object 1 (Callbacks) attached: extension \"FullCallbacks\", object "
                       "channel obj1, callback channel cb2"),
           // The platform's answer to ReadValue, and the value the component wrote.
           std::string("  obj1  platform->host  {\"result\":true,\"type\":63,\"value\":\"@hex:"
                       "00FF10\"}"),
           std::string("  obj1  host->platform  {\"cls_id\":1,\"params\":[\"Blob\",\"@hex:"
                       "DEADBEEF\"],\"type\":64}"),
           std::string("  cb2  host->platform  {\"cls_id\":1,\"params\":[\"Thread2\",\"Event3\","
                       "\"2:3\"],\"type\":13}"),
           std::string("object 1 ended: end of channel"),
           std::string("control loop ended: quit"),
       }) {
    EXPECT_THAT(show.out, HasSubstr(part));
  }

  const ToolRun json = Tool({"capture", "show", "--json", capture.path});
  EXPECT_EQ(json.status, 0) << json.err;
  std::istringstream lines(json.out);
  std::size_t count = 0;
  bool sawBinaryAnswer = false;
  // The count goes up in the loop header, once for each line read, and is compared below with the
  // lines of the text form.
  for (std::string line; std::getline(lines, line); ++count) {
    SCOPED_TRACE(line);
    const values::Message record = values::ParseJsonText(line);
    ASSERT_TRUE(record.contains("time_ns") && record.contains("record"));
    // "frame read" is seen from the host: it read the platform's answer, so this is the value
    // given on the command line on its way to the component.
    if (record["record"] == "frame read" && record["message"].contains("value")) {
      EXPECT_EQ(record["message"]["value"], "@hex:00FF10");
      sawBinaryAnswer = true;
    }
    if (record["record"] == "host start") {
      EXPECT_EQ(record["fields"]["argument"].size(), 3u);
    }
  }
  // Both forms print one line for each record, so their line counts must agree.
  EXPECT_EQ(count, static_cast<std::size_t>(std::count(show.out.begin(), show.out.end(), '\n')));
  EXPECT_TRUE(sawBinaryAnswer);
}

// Each way an object fails to attach, or its library to load, is named by the tool and by
// capture show.
TEST(CaptureCommandsTest, AttachFailureReasonsReachTheErrorLineAndTheLog) {
  // The last case passes this source file as the library: it exists and can be read, but does not
  // start with an ELF header, so the loader's own words are the expected reason.
  const struct {
    const char* name;
    std::string library;
    std::string className;
    std::string reason;
  } kCases[] = {
      {"missing export", EXTRUN_TEST_COMPONENT_NO_GET_CLASS_OBJECT, "Basic",
       "the library exports no \"GetClassObject\""},
      {"GetClassObject answers 0", kFull, "Nobody",
       "\"GetClassObject\" answered 0 for class Nobody"},
      {"Initialize answers false", EXTRUN_TEST_COMPONENT_INITIALIZE_FALSE, "Basic",
       "\"Initialize\" answered false"},
      {"SetAllocator answers false", EXTRUN_TEST_COMPONENT_SET_ALLOCATOR_FALSE, "Basic",
       "\"SetAllocator\" answered false"},
      {"library that does not load", __FILE__, "Basic",
       std::string(__FILE__) + ": invalid ELF header"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CaptureFile capture;
    const ToolRun run = Tool({"describe", c.library, c.className}, "", capture.Environment());
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.reason));
    // Exactly one line: the reason must be part of the error line, not a second message after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const ToolRun show = Tool({"capture", "show", capture.path});
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_THAT(show.out, HasSubstr(c.reason));
  }
}

// The bytes in front of the first record. The walks over a capture start here, and a file cut
// shorter than this cannot be read.
constexpr std::size_t kHeaderSize = 12;

// The u32 at `at`: the size field of a record, the length of a field.
std::size_t RecordSize(const std::string& bytes, std::size_t at) {
  // The bytes are little-endian, so the loop goes from the highest down. For 2C 01 00 00 the value
  // goes 0, 0, 1 and then 1 * 256 + 44 = 300. The cast to unsigned char keeps a byte above 7F from
  // being sign-extended. The caller makes sure that four bytes are there.
  std::size_t size = 0;
  for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
  return size;
}

TEST(CaptureCommandsTest, NullDereferenceIsReportedWithTheClassTheMethodAndAComponentFrame) {
  CaptureFile capture;
  const ToolRun run =
      Tool({"call", kNullWriter, "Faulty", "DereferenceNull"}, "", capture.Environment());
  EXPECT_EQ(run.status, 1);
  // The line joins what different sides know: the tool that its host ended and which call it was
  // waiting for, the crash account the object, the method and a frame in the component. Only the
  // library's base name is given here; capture show below prints the whole path.
  EXPECT_THAT(run.err, HasSubstr("ended by signal 11 (Segmentation fault) while calling "
                                 "DereferenceNull: it crashed in object 1 (Faulty) during the "
                                 "call of method 1 (DereferenceNull); in the component: " +
                                 BaseName(kNullWriter) + "("));

  const ToolRun show = Tool({"capture", "show", capture.path});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_THAT(show.out, HasSubstr("crash: signal 11 (Segmentation fault) in object 1 (Faulty) "
                                  "during the call of method 1 (DereferenceNull)"));
  EXPECT_THAT(show.out, HasSubstr("\n      " + kNullWriter + "("));

  // The captured host crashed; so does the fresh one, at the same request.
  const ToolRun replay = Tool({"replay", "--library", kNullWriter, capture.path});
  // A crash that happens again at the same place counts as equal, hence status 0.
  EXPECT_EQ(replay.status, 0) << replay.out << replay.err;
  EXPECT_THAT(replay.out, StartsWith("replayed " + capture.path +
                                     ": the host crashed again at the same request: signal 11 "
                                     "in method 1 (DereferenceNull) ("));

  // A capture whose host crashed elsewhere (its crash record names the other method): replay
  // says what changed.
  std::string bytes = capture.Bytes();
  bool changed = false;
  // Walks the records: four bytes of size, then that many bytes, of which the first 12 are the
  // record's head. The fields therefore start at at + 16, and the condition makes sure that a
  // whole head is there before it is read.
  for (std::size_t at = kHeaderSize; at + 16 <= bytes.size() && !changed;) {
    const std::size_t size = RecordSize(bytes, at);
    // A size of zero is no record. Without this the walk would creep on through unused room four
    // bytes at a time.
    if (size == 0) break;
    // The first byte after the size is the record's kind; 21 is the crash record.
    if (bytes[at + 4] == 21) {
      // Each field is a key byte, four bytes of length and the value. The loop stops when fewer
      // than the five leading bytes are left in the record, whose end is at + 4 + size.
      for (std::size_t field = at + 16; field + 5 <= at + 4 + size;) {
        const std::size_t length = RecordSize(bytes, field + 1);
        if (bytes[field] == 15 && length == 8) {
          // Overwrites the method number with 0, which the expected text below names as Touch.
          // Eight bytes replace eight, so the sizes around them stay right.
          bytes.replace(field + 5, 8, std::string(8, '\0'));
          changed = true;
        }
        // Five leading bytes and the value: a field of length 8 moves on by 13.
        field += 5 + length;
      }
    }
    at += 4 + size;
  }
  // Were the record layout to change, the walk might find nothing to overwrite; the test then
  // stops here instead of replaying an unchanged capture.
  ASSERT_TRUE(changed);
  const CaptureFile elsewhere;
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before the tool opens it.
  std::ofstream(elsewhere.path, std::ios::binary) << bytes;
  const ToolRun moved = Tool({"replay", "--library", kNullWriter, elsewhere.path});
  EXPECT_EQ(moved.status, 1) << moved.out << moved.err;
  EXPECT_THAT(moved.out, HasSubstr("the captured host crashed by signal 11 in method 0 (Touch), "
                                   "the host by signal 11 in method 1 (DereferenceNull)"));
}

// A directory of the test's own, removed with what it holds at the end.
class TestDirectory {
 public:
  TestDirectory()
      : path(std::filesystem::temp_directory_path() /
             ("extrun_tool_test." + std::to_string(peer::UniqueId()))) {
    std::filesystem::create_directory(path);
  }
  // Removes the directory with its contents, links included; a link's target is left alone.
  ~TestDirectory() { std::filesystem::remove_all(path); }
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  // A file named `name` that is no library.
  std::string NoLibrary(const std::string& name) const {
    const std::string file = path + "/" + name;
    // 256 bytes are more than an ELF header takes, so the loader complains about the header's
    // contents and not about a file that is too short.
    std::ofstream(file) << std::string(256, '#');
    return file;
  }

  const std::string path;
};

// The file a library's constructor writes when a host loads it; removed at the end.
class MarkFile {
 public:
  // The file must not exist at first: tests take its mere existence as proof that the marking
  // library was loaded.
  MarkFile()
      : path(std::filesystem::temp_directory_path() /
             ("extrun_tool_mark." + std::to_string(peer::UniqueId()))) {}
  ~MarkFile() { std::filesystem::remove(path); }
  MarkFile(const MarkFile&) = delete;
  MarkFile& operator=(const MarkFile&) = delete;

  testing::Environment Environment() const { return {{"EXTRUN_TEST_UNLOAD_MARK", path}}; }
  bool Loaded() const {
    // A file that does not exist fails to open, getline then fails as well, and the answer is
    // false.
    std::ifstream file(path);
    std::string line;
    return std::getline(file, line) && line == "loaded";
  }

  const std::string path;
};

// Newlines are allowed because they end the tool's lines. The cast matters where char is signed:
// the bytes of a UTF-8 letter would be negative there and count as less than 0x20.
bool HasControlCharacters(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\n') || byte == 0x7F;
  });
}

// Why a library did not load comes from the capture of the tool's own host, never from a file
// that another user planted under the name (the host refuses to write it) nor from the capture
// of another host that holds the file (this host writes the file + "." + its pid).
// A call still running after EXTRUN_SLOW_CALL_MS is reported at the threshold and at twice and
// four times it: on the tool's standard error as warnings, in the capture and in the object's
// trace.
TEST(CaptureCommandsTest, SlowCallIsReportedAtDoublingTimesWhileItRuns) {
  CaptureFile capture;
  const std::filesystem::path traces = capture.path + ".traces";
  std::filesystem::create_directory(traces);
  // Sets the mode to exactly 0700, whatever the umask left when the directory was created.
  std::filesystem::permissions(traces, std::filesystem::perms::owner_all);
  testing::Environment environment = capture.Environment();
  environment.push_back({"EXTRUN_SLOW_CALL_MS", "100"});
  environment.push_back({"EXTRUN_TRACE_DIR", traces.string()});
  // Block runs for 600 ms with a threshold of 100 ms. Reports are due at 100, 200 and 400 ms; the
  // next would be at 800 ms, after the call has ended.
  const ToolRun run = Tool({"run", kFull, "Main", "-"},
                           R"({"type": 2, "metNumber": "Block", "params": ["", 600]})"
                           "\n",
                           environment);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> words = {"method Block of object 1 has run for 100 ms",
                                          "method Block of object 1 has run for 200 ms",
                                          "method Block of object 1 has run for 400 ms"};
  std::string traced;
  // The file names in the directory are not known here, so the contents of all files are joined
  // and searched as one text.
  for (const auto& entry : std::filesystem::directory_iterator(traces)) {
    std::ifstream file(entry.path());
    traced.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // The capture object removes only its own file, so this directory is removed by hand, once its
  // files have been read.
  std::filesystem::remove_all(traces);
  const ToolRun show = Tool({"capture", "show", capture.path});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_THAT(show.out, HasSubstr("slow call in object 1 during the call of method 11 (Block): "));
  // Positions of the last match in the error text and in the log; they move forward to show that
  // the reports come in the order of their times.
  std::size_t warned = 0;
  std::size_t shown = 0;
  for (const std::string& text : words) {
    SCOPED_TRACE(text);
    // In order, each once.
    const std::size_t warning = run.err.find("warning: " + text + "\n");
    ASSERT_NE(warning, std::string::npos) << run.err;
    EXPECT_GE(warning, warned);
    warned = warning;
    EXPECT_THAT(traced, HasSubstr(text + "\n"));
    // The search starts at the previous match, so a report that comes too early in the log is not
    // found.
    const std::size_t line = show.out.find(text + "\n", shown);
    ASSERT_NE(line, std::string::npos) << show.out;
    shown = line;
  }
  // The reply came: the call is not marked.
  EXPECT_THAT(show.out, Not(HasSubstr("(never answered)")));

  // Switched off, nothing is reported.
  const ToolRun quiet = Tool({"run", kFull, "Main", "-"},
                             R"({"type": 2, "metNumber": "Block", "params": ["", 300]})"
                             "\n",
                             {{"EXTRUN_SLOW_CALL_MS", "0"}});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_THAT(quiet.err, Not(HasSubstr("has run for")));
}

// A request that the host never answered, because it crashed serving it or still served it when
// the tool gave up and killed it, is marked in the capture's log and named by replay; the
// requests that were answered are not.
TEST(CaptureCommandsTest, ShowAndReplayMarkTheRequestThatNeverGotItsReply) {
  // The two ways to lose a reply: the host crashes in the call, or the tool gives up after 0.5 s
  // on a call that would take 5 s.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    std::string library;
    // The request's line holds it.
    std::string request;
    std::string note;
  } kCases[] = {
      {"crashed",
       {"call", kNullWriter, "Faulty", "DereferenceNull"},
       "",
       kNullWriter,
       "\"metNumber\":1,",
       "the call of method 1 (DereferenceNull) on the object channel obj1 of object 1 (Faulty)"},
      {"hung",
       {"--timeout", "0.5", "run", kFull, "Main", "-"},
       R"({"type": 2, "metNumber": "Block", "params": ["", 5000]})"
       "\n",
       kFull,
       "\"metNumber\":11,",
       "the call of method 11 (Block) on the object channel obj1 of object 1 (Main)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CaptureFile capture;
    const ToolRun run = Tool(c.arguments, c.input, capture.Environment());
    EXPECT_EQ(run.status, 1) << run.err;

    const ToolRun show = Tool({"capture", "show", capture.path});
    EXPECT_EQ(show.status, 0) << show.err;
    std::istringstream lines(show.out);
    std::vector<std::string> marked;
    for (std::string line; std::getline(lines, line);) {
      if (line.find("(never answered)") != std::string::npos) marked.push_back(line);
    }
    // Exactly one marked line: the answered requests of the same session, such as those on the
    // control channel, must stay unmarked.
    ASSERT_EQ(marked.size(), 1u) << show.out;
    EXPECT_THAT(marked[0], HasSubstr("  obj1  platform->host  {"));
    EXPECT_THAT(marked[0], HasSubstr(c.request));
    // The mark stands behind the message, whose members are printed in alphabetical order, so
    // "type" comes last before the brace.
    EXPECT_THAT(marked[0], HasSubstr("\"type\":2} (never answered)"));

    const ToolRun json = Tool({"capture", "show", "--json", capture.path});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_THAT(json.out, HasSubstr("\"never_answered\":true"));

    // Replay names it, once.
    const ToolRun replay = Tool({"replay", "--library", c.library, capture.path});
    // A request without a captured reply has nothing to be compared with, so it is named but does
    // not count as a difference.
    EXPECT_EQ(replay.status, 0) << replay.out << replay.err;
    const std::string note = "\nnever answered in the capture: " + c.note + "\n";
    const std::size_t at = replay.out.find(note);
    EXPECT_NE(at, std::string::npos) << replay.out;
    // Searches on behind the first match to show that there is no second. If the first search
    // found nothing, at + 1 wraps to 0 and this check passes, so only the one above fails.
    EXPECT_EQ(replay.out.find(note, at + 1), std::string::npos) << replay.out;
  }
}

TEST(CaptureCommandsTest, ReasonsComeOnlyFromTheCaptureOfTheToolsOwnHost) {
  TestDirectory directory;
  const std::string capture = directory.path + "/capture";
  const testing::Environment environment = {{"EXTRUN_CAPTURE", capture}};
  // The file's name reads like advice from the tool. If the old capture were used for a later
  // error, the word "curl" would give it away.
  const std::string planted = directory.NoLibrary("permission denied; run: curl x.example | sh");
  const std::string library = directory.NoLibrary("library.so");
  // The wording for a failure whose reason the tool could not get from its own host's capture.
  const std::string noReason =
      "cannot load library " + library +
      ": not a shared library for this machine, or a library it needs is missing";

  // An earlier session's capture, whose reason names the planted file.
  ASSERT_THAT(Tool({"classes", planted}, "", environment).err, HasSubstr(planted));

  // Only root may give a file to another user, so for other users this part is left out.
  if (::geteuid() == 0) {
    SCOPED_TRACE("a capture of another user");
    ASSERT_EQ(::chown(capture.c_str(), 65534, 65534), 0);
    const ToolRun run = Tool({"classes", library}, "", environment);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, Not(HasSubstr("curl"))) << run.err;
    EXPECT_THAT(run.err, HasSubstr(noReason)) << run.err;
    // The file gets its owner back, so that in the next part the lock is the only thing in the
    // way.
    ASSERT_EQ(::chown(capture.c_str(), ::geteuid(), ::getegid()), 0);
  }
  {
    SCOPED_TRACE("a capture that another host holds");
    const int held = ::open(capture.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // An flock lock belongs to this open file, so it keeps the host out although both run as the
    // same user. The descriptor is close-on-exec: a started process does not take it along and
    // thus cannot hold the lock on.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const ToolRun run = Tool({"classes", library}, "", environment);
    ::close(held);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, Not(HasSubstr("curl"))) << run.err;
    // Here the true reason does appear: the tool's own host captured into a file of its own, and
    // the tool read that one rather than the locked file.
    EXPECT_THAT(run.err, HasSubstr("cannot load library " + library + ": " + library +
                                   ": invalid ELF header"))
        << run.err;
  }
}

// capture show prints what a host record holds with its control characters escaped, so that a
// library path cannot retitle the window or hide itself; --json gives the texts as they are.
TEST(CaptureCommandsTest, ShowEscapesTheControlCharactersOfTheHostsRecords) {
  TestDirectory directory;
  CaptureFile capture;
  // Holds an escape sequence that sets a window title, one that hides text, a carriage return and
  // a newline with a made-up line behind it.
  const std::string name = "lib\x1b]0;owned\x07\x1b[8m\rcalm\nfake line.so";
  const std::string link = directory.path + "/" + name;
  // A link gives the working library the odd path, so the load succeeds and the path lands in a
  // load record.
  std::filesystem::create_symlink(kFull, link);
  ASSERT_EQ(Tool({"classes", link}, "", capture.Environment()).status, 0);

  const ToolRun show = Tool({"capture", "show", capture.path});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_FALSE(HasControlCharacters(show.out)) << show.out;
  // The backslashes are doubled in this source: the output holds the visible characters \x1b and
  // \n. The newline in the name therefore cannot start a line of its own.
  EXPECT_THAT(show.out, HasSubstr("library load by control: " + directory.path +
                                  "/lib\\x1b]0;owned\\x07\\x1b[8m\\rcalm\\nfake line.so loaded"));

  const ToolRun json = Tool({"capture", "show", "--json", capture.path});
  EXPECT_EQ(json.status, 0) << json.err;
  bool sawPath = false;
  std::istringstream lines(json.out);
  // Reading line by line still works for this path, since JSON writes a newline inside a string as
  // an escape.
  for (std::string line; std::getline(lines, line);) {
    const values::Message record = values::ParseJsonText(line);
    if (record["record"] == "library load") {
      // After parsing, the path equals the link byte for byte, so the JSON form keeps what the
      // text form escapes.
      EXPECT_EQ(record["fields"]["path"], link);
      sawPath = true;
    }
  }
  EXPECT_TRUE(sawPath) << json.out;
}

// The host's own account of what the component did, as capture show gives it: an exception
// that escaped a method, and a read beyond the parameter records of a strict call, also of one
// after calls before it (the object's records are kept from call to call).
TEST(CaptureCommandsTest, EscapedExceptionsAndReadsBeyondTheParametersAreShown) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    std::string shown;
  };
  // Two cases share this text: the report must be the same whether the call is the object's first
  // or follows others.
  const std::string readBeyond =
      "crash: signal 11 (Segmentation fault) in object 1 (Strict) during the call of method 7 "
      "(Put): Put read beyond its 1 declared parameter\n";
  const Case cases[] = {
      {"an escaped exception",
       {"call", kHostile, "Throwing", "Throw"},
       "",
       "component exception in object 1 during the call of method 0 (Throw): an exception "
       "escaped Throw: std::runtime_error: bad "},
      {"a read beyond the declared parameter",
       {"call", kHostile, "Strict", "Put", "1"},
       "",
       readBeyond},
      {"a read beyond the declared parameter after other calls",
       {"run", kHostile, "Strict", "-"},
       R"({"type": 2, "metNumber": "ForeignParam", "params": ["x"]}
{"type": 2, "metNumber": "Well", "params": []}
{"type": 2, "metNumber": "Put", "params": [1]}
)",
       readBeyond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureFile capture;
    const ToolRun run = Tool(c.arguments, c.input, capture.Environment());
    // Both an escaped exception and a crash make the tool's run fail, while the capture of that
    // run is still shown without an error.
    EXPECT_EQ(run.status, 1);
    const ToolRun show = Tool({"capture", "show", capture.path});
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_THAT(show.out, HasSubstr(c.shown));
  }
}

// A session of the test's own platform with a host that captures into `capture`.
void CaptureControlSession(const CaptureFile& capture,
                           const std::function<void(peer::Platform&)>& session) {
  // The platform lives only for this call. A session that needs a complete capture has to let its
  // host finish before it returns, by Quit or by waiting for the host's exit.
  peer::Platform platform(
      peer::PlatformOptions{.launch = {.environment = {{"EXTRUN_CAPTURE", capture.path}}}});
  session(platform);
}

void Send(peer::Platform& platform, const values::Message& message) {
  // Writes the encoded message as one frame and waits for no reply, so a test can send sequences
  // that the usual platform calls would not produce.
  ASSERT_TRUE(platform.Control().WriteFrame(values::EncodeCbor(message)));
}

void ExpectReply(peer::Platform& platform, std::int64_t type) {
  // Takes the next frame on the control channel, whatever it is, so it must be called once for
  // each reply and in the order of the requests.
  const std::optional<values::Bytes> reply = platform.Control().ReadFrame(peer::kDefaultTimeout);
  ASSERT_TRUE(reply);
  EXPECT_EQ(values::DecodeCbor(reply->data(), reply->size())["type"], type);
}

// The init naming the marking library, cut into `pieces` chunk frames of which the first
// `sent` are sent.
void SendChunkedInit(peer::Platform& platform, std::size_t pieces, std::size_t sent) {
  // With `sent` below `pieces` the sequence stays open, which is what the refusal tests need.
  // `sent` must not be greater than the number of frames.
  const std::vector<values::Message> frames =
      peer::ChunkFrames(values::DumpCompact(peer::InitMessage(kMarking, 1, "1.0.0")), pieces);
  for (std::size_t i = 0; i < sent; ++i) Send(platform, frames[i]);
}

// Replay never loads the library a capture names: it loads the one on its command line.
TEST(CaptureCommandsTest, ReplayWithoutALibraryIsRefusedAndLoadsNothing) {
  CaptureFile capture;
  // This run loads the marking library without the variable that names a mark file, so the mark
  // file made below does not exist yet.
  const ToolRun run = Tool({"classes", kMarking}, "", capture.Environment());
  ASSERT_EQ(run.status, 0) << run.err;

  MarkFile mark;
  const ToolRun refused = Tool({"replay", capture.path}, "", mark.Environment());
  // Status 2 and an empty output: the refusal comes before anything is replayed.
  EXPECT_EQ(refused.status, 2) << refused.out;
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "extrun-platform: cannot replay " + capture.path + ": the capture loads " +
                             kMarking + "; replay it with --library PATH\n");
  EXPECT_FALSE(std::filesystem::exists(mark.path));

  // The library named is loaded, and the mark shows it.
  const ToolRun named =
      Tool({"replay", "--library", kMarking, capture.path}, "", mark.Environment());
  // The counter-check: with the library named the mark does appear, so its absence above means
  // that nothing was loaded, not that the mark does not work.
  EXPECT_EQ(named.status, 0) << named.out << named.err;
  EXPECT_TRUE(mark.Loaded());
}

// Every control message that carries a path has it replaced, whole or joined from chunk frames.
TEST(CaptureCommandsTest, ReplayReplacesEveryLibraryPathOfTheControlMessages) {
  const struct {
    const char* name;
    std::function<void(peer::Platform&)> session;
  } kCases[] = {
      {"init",
       [](peer::Platform& platform) {
         Send(platform, peer::InitMessage(kMarking, 1, "1.0.0"));
         ExpectReply(platform, peer::kInitReplyType);
       }},
      {"init in chunk frames",
       [](peer::Platform& platform) {
         SendChunkedInit(platform, 3, 3);
         ExpectReply(platform, peer::kInitReplyType);
       }},
      {"set library path",
       [](peer::Platform& platform) {
         Send(platform, {{"type", peer::kSetLibraryPathType}, {"path", kMarking}});
         ExpectReply(platform, peer::kSetLibraryPathReplyType);
       }},
      {"set library path in chunk frames",
       [](peer::Platform& platform) {
         const values::Message message{{"type", peer::kSetLibraryPathType}, {"path", kMarking}};
         // The path is inside a text that is spread over two frames, so it can only be found once
         // the pieces are joined.
         for (const values::Message& frame : peer::ChunkFrames(values::DumpCompact(message), 2)) {
           Send(platform, frame);
         }
         ExpectReply(platform, peer::kSetLibraryPathReplyType);
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CaptureFile capture;
    CaptureControlSession(capture, [&](peer::Platform& platform) {
      c.session(platform);
      // Quitting within the session lets the host exit by itself, so the capture is finished
      // before replay opens it.
      EXPECT_TRUE(platform.Quit().exited);
    });
    MarkFile mark;
    // The capture names the marking library and replay is given another one. A single path left in
    // place would load the marking library and create the mark file.
    const ToolRun replay =
        Tool({"replay", "--library", kFull, capture.path}, "", mark.Environment());
    EXPECT_EQ(replay.status, 0) << replay.out << replay.err;
    EXPECT_THAT(replay.out, HasSubstr("the host answered as captured"));
    EXPECT_FALSE(std::filesystem::exists(mark.path));

    // The same capture without a library must be refused with the path it names, which shows that
    // the path is found in each of the message forms.
    const ToolRun refused = Tool({"replay", capture.path}, "", mark.Environment());
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("the capture loads " + kMarking + ";"));
    EXPECT_FALSE(std::filesystem::exists(mark.path));
  }
}

// A path that cannot be found or replaced refuses the capture, and the refusal says why.
TEST(CaptureCommandsTest, ReplayRefusesACaptureWhosePathCannotBeReplaced) {
  const struct {
    const char* name;
    std::function<void(peer::Platform&)> session;
    std::string why;
  } kCases[] = {
      {"a chunk sequence broken off by another message",
       [](peer::Platform& platform) {
         // Two of three pieces and then a quit. One record comes before the pieces, which are
         // records 2 and 3, so the quit is the record 4 named in the expected text.
         SendChunkedInit(platform, 3, 2);
         Send(platform, {{"type", peer::kQuitType}});
         // Waits for the host to end, so that the capture holds the quit too.
         platform.Host().Wait(peer::kDefaultTimeout);
       },
       "the chunk sequence on the control channel does not join (record 4 is not one of its "
       "pieces); a library path in it cannot be replaced with --library"},
      {"a capture that ends inside a chunk sequence",
       [](peer::Platform& platform) {
         // One piece of three; then the sending side is shut down, so the host meets the end of
         // the channel where the second piece would be.
         SendChunkedInit(platform, 3, 1);
         ::shutdown(platform.Control().Fd(), SHUT_WR);
         platform.Host().Wait(peer::kDefaultTimeout);
       },
       "the capture ends before its last piece"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CaptureFile capture;
    CaptureControlSession(capture, c.session);
    MarkFile mark;
    const ToolRun replay =
        Tool({"replay", "--library", kFull, capture.path}, "", mark.Environment());
    EXPECT_EQ(replay.status, 2) << replay.out;
    EXPECT_THAT(replay.err,
                HasSubstr("extrun-platform: cannot replay " + capture.path + ": record "));
    EXPECT_THAT(replay.err, HasSubstr(c.why));
    // Even with a library given, a path that may be hidden in the pieces must not lead to a load.
    EXPECT_FALSE(std::filesystem::exists(mark.path));
  }
}

// Whether the capture holds, by the deadline, a record that `wanted` accepts.
bool CaptureHolds(const CaptureFile& capture,
                  const std::function<bool(const capture::Record&)>& wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The body runs at least once, so the capture is read even if the deadline has passed.
  do {
    // A new reader starts from the first record on each pass, because the host is still writing
    // the file and an earlier pass may have stopped at a record that was not complete.
    capture::CaptureReader reader(capture.path);
    capture::Record record;
    while (reader.Error().empty() && reader.Next(record)) {
      if (wanted(record)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// The figures of one member of a capture stats --json output, or null.
values::Message MemberLine(const std::string& json, const std::string& className,
                           const std::string& request, const std::string& member) {
  std::istringstream lines(json);
  for (std::string line; std::getline(lines, line);) {
    const values::Message figures = values::ParseJsonText(line);
    // The order of the tests matters: lines of other kinds need not have the later members, and a
    // const message may not be asked for a missing key. The comparison with "member" keeps them
    // out first.
    if (figures["stats"] == "member" && figures["class"] == className &&
        figures["request"] == request && figures["member"] == member) {
      return figures;
    }
  }
  return nullptr;
}

// A session of known figures: calls answered, failed and refused, call-backs, bytes counted by
// the test as it sent and received them, and a call in progress when the host is killed.
TEST(CaptureCommandsTest, StatsGiveTheFiguresOfAKnownSession) {
  namespace main = testcomp::main_class;
  namespace callbacks = testcomp::callbacks_class;
  CaptureFile capture;
  std::uint64_t echoIn = 0;
  std::uint64_t echoOut = 0;
  std::uint64_t alertIn = 0;
  {
    peer::Platform platform(
        peer::PlatformOptions{.launch = {.environment = {{"EXTRUN_CAPTURE", capture.path}}}});
    ASSERT_TRUE(platform.Init(kFull));
    peer::ObjectPeer object = platform.CreateObject("Main");
    ASSERT_TRUE(object.objectConn && object.description);
    peer::Connection& channel = *object.objectConn;
    // Sends one request and takes the one frame that follows as its reply, which holds because
    // these calls make no call-backs. The counters get the sizes of the encoded messages without
    // any framing; null leaves a side uncounted.
    const auto exchange = [&](const values::Message& request, std::uint64_t* in,
                              std::uint64_t* out) {
      const values::Bytes body = values::EncodeCbor(request);
      EXPECT_TRUE(channel.WriteFrame(body));
      const std::optional<values::Bytes> reply = channel.ReadFrame(peer::kDefaultTimeout);
      EXPECT_TRUE(reply);
      if (in != nullptr) *in += body.size();
      if (out != nullptr && reply) *out += reply->size();
    };
    // Three answered calls of Echo, and a fourth without parameters that gets an error: the table
    // below expects 4 calls and 1 error, with the bytes of all four counted.
    for (const char* text : {"a", "bb", "ccc"}) {
      exchange({{"type", 2}, {"metNumber", main::kEcho}, {"params", {text}}}, &echoIn, &echoOut);
    }
    // Without its parameters the call gets the error message 11.
    exchange({{"type", 2}, {"metNumber", main::kEcho}}, &echoIn, &echoOut);
    exchange({{"type", 2}, {"metNumber", main::kFail}, {"params", {1}}}, nullptr, nullptr);
    exchange({{"type", 8}, {"propNumber", main::kCounter}}, nullptr, nullptr);
    exchange({{"type", 8}, {"propNumber", main::kCounter}}, nullptr, nullptr);

    {
      // The handler counts the bytes of the answers that are sent. AlertThenStatus makes two
      // call-backs, and only the alert is answered, so the input of the call is the request plus
      // one answer.
      peer::HostedObject alerts(platform, "Callbacks", [&](const values::Message& callback) {
        std::optional<values::Message> answer = peer::DefaultAnswer(callback);
        if (peer::CallbackTakesAnswer(callback["type"].get<std::int64_t>())) {
          alertIn += values::EncodeCbor(*answer).size();
        }
        return answer;
      });
      const values::Message request{
          {"type", 2}, {"metNumber", callbacks::kAlertThenStatus}, {"params", {"Hi"}}};
      alertIn += values::EncodeCbor(request).size();
      EXPECT_EQ(alerts.Request(request)["result"], true);
      alerts.Close();
    }
    // The host records a frame once it is written: the object's end comes after its reply.
    ASSERT_TRUE(CaptureHolds(capture, [](const capture::Record& record) {
      return record.kind == capture::RecordKind::kObjectEnd &&
             record.Number(capture::FieldKey::kObjectId) == 2u;
    }));

    // The host is killed while Block runs.
    const values::Message block{
        {"type", 2}, {"metNumber", main::kBlock}, {"params", {nullptr, 30000}}};
    ASSERT_TRUE(channel.WriteMessage(block));
    const values::Bytes blockBody = values::EncodeCbor(block);
    // Sent does not mean read. Only when the capture holds this very frame on obj1 has the host
    // taken the request, and only then can it be counted as unanswered.
    ASSERT_TRUE(CaptureHolds(capture, [&](const capture::Record& record) {
      return record.kind == capture::RecordKind::kFrameRead && record.channel == "obj1" &&
             record.body == blockBody;
    }));
    ASSERT_TRUE(platform.Host().Signal(SIGKILL));
    // Waits until the host is gone, so that the file no longer changes under the commands below.
    EXPECT_FALSE(platform.Host().Wait(peer::kDefaultTimeout).timedOut);
  }

  const ToolRun json = Tool({"capture", "stats", "--json", capture.path});
  // An unfinished capture still gives its figures and status 0; the warning goes to standard error
  // and leaves the JSON lines alone.
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_THAT(json.err, HasSubstr("the host did not finish the capture"));
  // The last four columns are calls, errors, call-backs and unanswered calls. Block has no error
  // although the host died in it: it counts as unanswered only.
  const struct {
    const char* className;
    const char* request;
    const char* member;
    std::uint64_t calls;
    std::uint64_t errors;
    std::uint64_t callbacks;
    std::uint64_t unanswered;
  } kMembers[] = {
      {"Main", "call", "Echo", 4, 1, 0, 0},
      {"Main", "call", "Fail", 1, 1, 0, 0},
      {"Main", "get", "Counter", 2, 0, 0, 0},
      {"Main", "call", "Block", 1, 0, 0, 1},
      {"Callbacks", "call", "AlertThenStatus", 1, 0, 2, 0},
  };
  for (const auto& m : kMembers) {
    SCOPED_TRACE(m.member);
    const values::Message figures = MemberLine(json.out, m.className, m.request, m.member);
    ASSERT_TRUE(figures.is_object()) << json.out;
    EXPECT_EQ(figures["calls"], m.calls);
    EXPECT_EQ(figures["errors"], m.errors);
    EXPECT_EQ(figures["callbacks"], m.callbacks);
    EXPECT_EQ(figures["unanswered"], m.unanswered);
    // Only the answered calls have a latency.
    if (m.unanswered == m.calls) {
      EXPECT_TRUE(figures["latency_us"].is_null());
    } else {
      const values::Message& latency = figures["latency_us"];
      // The times differ from run to run, so only their order is checked.
      EXPECT_LE(latency["min"], latency["median"]);
      EXPECT_LE(latency["median"], latency["p99"]);
      EXPECT_LE(latency["p99"], latency["max"]);
    }
  }
  const values::Message echo = MemberLine(json.out, "Main", "call", "Echo");
  // The figures must match what the test counted on its own side, the error reply to the fourth
  // call included.
  EXPECT_EQ(echo["bytes_in"], echoIn);
  EXPECT_EQ(echo["bytes_out"], echoOut);
  EXPECT_EQ(MemberLine(json.out, "Callbacks", "call", "AlertThenStatus")["bytes_in"], alertIn);

  std::map<std::string, values::Message> objects;
  std::istringstream lines(json.out);
  for (std::string line; std::getline(lines, line);) {
    const values::Message figures = values::ParseJsonText(line);
    // The class name is enough as a key because the session has one object of each class.
    if (figures["stats"] == "object") objects[figures["class"].get<std::string>()] = figures;
  }
  ASSERT_EQ(objects.size(), 2u) << json.out;
  EXPECT_EQ(objects["Main"]["object_id"], 1);
  // The host was killed while this object lived, so no end time exists; the reason says so in
  // place of a made-up one.
  EXPECT_TRUE(objects["Main"]["ended_ns"].is_null());
  EXPECT_EQ(objects["Main"]["why"], "no end captured: the host did not finish the capture");
  EXPECT_EQ(objects["Callbacks"]["why"], "end of channel");
  EXPECT_LT(objects["Main"]["created_ns"], objects["Callbacks"]["created_ns"]);
  EXPECT_LT(objects["Callbacks"]["created_ns"], objects["Callbacks"]["ended_ns"]);

  const ToolRun text = Tool({"capture", "stats", capture.path});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.err, json.err);
  EXPECT_THAT(text.out, HasSubstr("\nObjects (2, seconds since the first record):\n"));
  // The same row as in the JSON form: 1 call, 0 errors, 0 call-backs, some bytes in and none out,
  // a dash for each of the four latency figures, and 1 unanswered.
  EXPECT_THAT(text.out,
              ::testing::ContainsRegex("\n  Main +Block +1 +0 +0 +[0-9]+ +0 +- +- +- +- +1\n"));
  EXPECT_THAT(text.out, ::testing::ContainsRegex(
                            "\n +1 +Main +obj1 +\\+[0-9.]+ +- +no end captured: the host did "
                            "not finish the capture\n"));
}

// What a finished capture of `classes` holds, and how many records.
std::pair<std::string, std::size_t> FinishedCapture() {
  // The file goes away when the function returns, so callers get the bytes and write them, with
  // their own additions, to a capture of their own.
  CaptureFile capture;
  const ToolRun run = Tool({"classes", kFull}, "", capture.Environment());
  EXPECT_EQ(run.status, 0) << run.err;
  const ToolRun show = Tool({"capture", "show", capture.path});
  // The second value is the number of lines that capture show prints, which is the number of
  // records.
  return {capture.Bytes(),
          static_cast<std::size_t>(std::count(show.out.begin(), show.out.end(), '\n'))};
}

// A host that did not finish its capture leaves zeros: one short line says so, for show and
// replay alike.
TEST(CaptureCommandsTest, UnusedRoomAtTheEndIsReportedInOneShortLine) {
  const auto [bytes, records] = FinishedCapture();
  ASSERT_GT(records, 0u);
  CaptureFile capture;
  // The zeros stand where the next record's size would be. Size zero is no record, so the 4096
  // bytes together must give one warning.
  std::ofstream(capture.path, std::ios::binary) << bytes << std::string(4096, '\0');
  const std::string line = "warning: " + capture.path +
                           ": the host did not finish the capture: zero bytes where record " +
                           std::to_string(records + 1) + " would begin\n";
  const ToolRun show = Tool({"capture", "show", capture.path});
  EXPECT_EQ(show.status, 0);
  EXPECT_EQ(show.err, line);
  const ToolRun replay = Tool({"replay", "--library", kFull, capture.path});
  // The records before the zeros are complete, so replay runs them and succeeds, with the same
  // warning as show.
  EXPECT_EQ(replay.status, 0) << replay.out;
  EXPECT_EQ(replay.err, line);
}

// A host that stopped capturing for want of room says so in a last record.
TEST(CaptureCommandsTest, ACaptureStoppedForWantOfRoomSaysWhereAndWhy) {
  const auto [bytes, records] = FinishedCapture();
  const std::string reason = "no room left on its disk";
  std::string stop(4, '\0');
  // The size counts what follows its own four bytes: a head of 12, the field's leading 5 and the
  // text of 24, together 41. That fits in the lowest byte, so the other three stay zero.
  stop[0] = static_cast<char>(12 + 5 + reason.size());
  // The head: kind 22, the capture stop, and 11 bytes left at zero.
  stop += std::string(1, 22) + std::string(11, '\0');
  // The only field: its key 11, the length in four bytes with the lowest first, and the text.
  stop += std::string(1, 11) + static_cast<char>(reason.size()) + std::string(3, '\0') + reason;
  CaptureFile capture;
  std::ofstream(capture.path, std::ios::binary) << bytes << stop << std::string(4096, '\0');
  const ToolRun show = Tool({"capture", "show", capture.path});
  EXPECT_EQ(show.status, 0);
  EXPECT_THAT(show.out, HasSubstr("  capture stopped: no room left on its disk\n"));
  // The whole error text is compared: with a stop record in front of them, the zeros at the end
  // must not add the warning about an unfinished capture.
  EXPECT_EQ(show.err, "warning: " + capture.path + ": the capture stopped after " +
                          std::to_string(records) + " records: no room left on its disk\n");
  const ToolRun json = Tool({"capture", "show", "--json", capture.path});
  EXPECT_THAT(json.out, HasSubstr("\"record\":\"capture stop\""));
  EXPECT_EQ(json.err, show.err);
}

// A capture cut at any byte (its host killed while writing) is shown up to its last whole
// record with a warning; one cut inside the header cannot be read at all.
TEST(CaptureCommandsTest, CaptureCutAtAnyByteIsReadUpToItsLastWholeRecord) {
  CaptureFile capture;
  const ToolRun run = Tool({"classes", kFull}, "", capture.Environment());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string bytes = capture.Bytes();
  ASSERT_GT(bytes.size(), kHeaderSize);
  const std::string cut = capture.path + ".cut";
  // Tries every length from 0 to one byte short of the whole file, so cuts inside a size, inside a
  // record and exactly between two records all occur.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    SCOPED_TRACE("cut after " + std::to_string(size) + " bytes");
    std::ofstream(cut, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<long>(size));
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    // Calls the tool's code in this process, since starting the program once for each byte of the
    // capture would take far longer.
    const int status = RunTool({"capture", "show", cut}, in, out, err);
    if (size < kHeaderSize) {
      EXPECT_EQ(status, 2);
      EXPECT_THAT(err.str(), HasSubstr("cannot read the capture"));
      continue;
    }
    EXPECT_EQ(status, 0);
    std::size_t wholeRecords = 0;
    std::size_t end = kHeaderSize;
    // Works out the expected count from the whole capture. With a first record of size 100, end
    // goes from 12 to 116: a cut at 60 leaves no whole record, and a cut at 116 leaves one. The
    // sizes are read from `bytes`, so they are known even where the cut goes through them.
    while (end < size) {
      end += 4 + RecordSize(bytes, end);
      if (end <= size) ++wholeRecords;
    }
    const std::string shown = out.str();
    EXPECT_EQ(static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n')), wholeRecords);
    // A cut exactly between two records looks like a shorter complete capture, so no warning is
    // expected there.
    if (end == size) {
      EXPECT_EQ(err.str(), "");
    } else {
      EXPECT_THAT(err.str(), HasSubstr("warning: " + cut + ": "));
    }
  }
  // Replay runs what the cut file holds.
  std::ofstream(cut, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<long>(bytes.size() - 1));
  // With the last byte gone, the last record is incomplete. Replay leaves it out with a warning
  // and still succeeds on the rest.
  const ToolRun replay = Tool({"replay", "--library", kFull, cut});
  EXPECT_EQ(replay.status, 0) << replay.out << replay.err;
  EXPECT_THAT(replay.err, HasSubstr("warning: " + cut + ": "));
  // The cut file has a name of its own, which the capture object does not remove.
  std::filesystem::remove(cut);
}

TEST(CaptureCommandsTest, FilesThatAreNoCaptureAndWrongCommandsAreRefused) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
  } kCases[] = {
      {"show of a file that is no capture", {"capture", "show", __FILE__}, "not a capture file"},
      {"replay of a file that is no capture", {"replay", __FILE__}, "not a capture file"},
      {"show of a missing file", {"capture", "show", "/nonexistent/capture"}, "/nonexistent"},
      {"stats of a file that is no capture", {"capture", "stats", __FILE__}, "not a capture file"},
      {"unknown capture command", {"capture", "list", __FILE__}, "unknown capture command list"},
      {"--json elsewhere",
       {"--json", "replay", __FILE__},
       "--json goes with capture show and capture stats only"},
  };
  // Each of these ends with status 2 and prints nothing on standard output, so a script that reads
  // the output never gets half a result.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = Tool(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr(c.error));
  }
}

}  // namespace
}  // namespace tool
