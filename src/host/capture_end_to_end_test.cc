// The session capture of a real host (EXTRUN_CAPTURE), read back with the capture reader: every
// frame of every channel byte for byte, the host's own records and their reasons, and the crash
// record of a component that faults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture/capture_reader.h"
#include "components/full_component.h"
#include "extrun_version.h"
#include "host/testing/host_test_support.h"
#include "peer/connection.h"
#include "peer/listener.h"
#include "peer/platform.h"
#include "peer/unique_id.h"
#include "values/cbor_codec.h"
#include "values/message.h"

namespace host {
namespace {

using capture::Capture;
using capture::FieldKey;
using capture::Record;
using capture::RecordKind;
using end_to_end::Describe;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using values::Bytes;
using values::Message;
namespace callbacks = testcomp::callbacks_class;

const std::string kFull = EXTRUN_TEST_COMPONENT_FULL;

// What the platform sent and received on one channel, frame bodies byte for byte.
struct ChannelFrames {
  std::vector<Bytes> sent;
  std::vector<Bytes> received;
};

// A platform whose host captures into a file of the test's own, and that keeps every frame it
// exchanges, per channel name.
class CapturedSession {
 public:
  CapturedSession()
      : CapturedSession("/tmp/extrun_capture_end_to_end." + std::to_string(peer::UniqueId())) {}
  explicit CapturedSession(std::string capturePath)
      : path(std::move(capturePath)), platform(Options(path)) {}
  ~CapturedSession() { std::filesystem::remove(path); }
  CapturedSession(const CapturedSession&) = delete;
  CapturedSession& operator=(const CapturedSession&) = delete;

  bool Send(peer::Connection& connection, const std::string& channel, const Message& message) {
    frames[channel].sent.push_back(values::EncodeCbor(message));
    return connection.WriteFrame(frames[channel].sent.back());
  }
  std::optional<Message> Receive(peer::Connection& connection, const std::string& channel) {
    std::optional<Bytes> body = connection.ReadFrame();
    if (!body) return std::nullopt;
    frames[channel].received.push_back(*body);
    return values::DecodeCbor(body->data(), body->size());
  }
  std::optional<Message> Ask(peer::Connection& connection, const std::string& channel,
                             const Message& message) {
    if (!Send(connection, channel, message)) return std::nullopt;
    return Receive(connection, channel);
  }
  bool SendControl(const Message& message) {
    return Send(platform.Control(), platform.ControlName(), message);
  }
  std::optional<Message> AskControl(const Message& message) {
    return Ask(platform.Control(), platform.ControlName(), message);
  }

  // Sends the create message for `className` and accepts the object channel.
  std::optional<peer::Connection> Create(const std::string& className, peer::Listener& object,
                                         peer::Listener& callback, std::int32_t addntype = 2) {
    const Message create{{"type", 4},
                         {"cls_name", className},
                         {"name", "object"},
                         {"locale", "en_US"},
                         {"langCode", "en"},
                         {"channel", object.ChannelName()},
                         {"channelCB", callback.ChannelName()},
                         {"addntype", addntype}};
    if (!SendControl(create)) return std::nullopt;
    return object.Accept();
  }

  // Quits (a host that has ended already is not disturbed), then reads the capture.
  Capture Finish() {
    SendControl({{"type", 12}});
    platform.Host().Wait();
    return Read();
  }
  Capture Read() const { return capture::ReadCaptureFile(path); }

  const std::string path;
  peer::Platform platform;
  std::map<std::string, ChannelFrames> frames;

 private:
  static peer::PlatformOptions Options(const std::string& path) {
    peer::PlatformOptions options;
    options.launch.environment = {{"EXTRUN_CAPTURE", path}};
    return options;
  }
};

std::vector<const Record*> RecordsOf(const Capture& capture, RecordKind kind) {
  std::vector<const Record*> records;
  for (const Record& record : capture.records) {
    if (record.kind == kind) records.push_back(&record);
  }
  return records;
}

// The frames of `channel` in the capture, in the host's direction `written` or the other.
std::vector<Bytes> FramesOf(const Capture& capture, const std::string& channel, bool written) {
  std::vector<Bytes> bodies;
  for (const Record& record : capture.records) {
    if (record.IsFrame() && record.channel == channel && record.Written() == written) {
      EXPECT_FALSE(record.Incomplete());
      bodies.emplace_back(record.body.begin(), record.body.end());
    }
  }
  return bodies;
}

Message CallRequest(int method, Message params) {
  return {{"type", 2}, {"metNumber", method}, {"params", std::move(params)}};
}

// A session with calls, a call-back answered with a binary value and events from two component
// threads: the capture holds every frame of every channel as it travelled, and the host's
// records of its start, its three library loads, the object's attachment and end and the end
// of the control loop.
TEST(CaptureEndToEndTest, SessionIsCapturedFrameByFrameWithTheHostsRecords) {
  CapturedSession session;
  peer::Platform& platform = session.platform;
  ASSERT_TRUE(session.AskControl(
      {{"type", 0}, {"version", "8.3"}, {"AppInfo", {{"AppType", 1}, {"path", kFull}}}}));
  ASSERT_TRUE(session.AskControl({{"type", 37}, {"addntype", 2}}));

  peer::Listener objectListener(platform.NewChannelName("obj"), platform.Id());
  peer::Listener callbackListener(platform.NewChannelName("cb"), platform.Id());
  const std::string obj = objectListener.ChannelName();
  const std::string cb = callbackListener.ChannelName();
  std::optional<peer::Connection> object =
      session.Create("Callbacks", objectListener, callbackListener);
  ASSERT_TRUE(object);
  ASSERT_TRUE(session.Receive(*object, obj));
  std::optional<peer::Connection> callback = callbackListener.Accept();
  ASSERT_TRUE(callback);

  // ReadValue calls back (62); the answer carries a binary value.
  ASSERT_TRUE(session.Send(*object, obj,
                           CallRequest(callbacks::kReadValue, {"Key", Message::object(), 0})));
  ASSERT_TRUE(session.Receive(*object, obj));
  ASSERT_TRUE(session.Ask(
      *object, obj,
      {{"type", 63}, {"result", true}, {"value", values::ByteString(Bytes{0x00, 0xFF, 0x10})}}));
  ASSERT_TRUE(session.Ask(*object, obj, CallRequest(callbacks::kStartEventThreads, {2, 3})));
  ASSERT_TRUE(session.Ask(*object, obj, CallRequest(callbacks::kJoinEventThreads, {})));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(session.Receive(*callback, cb));
  object.reset();
  // The object ends on its own thread; its end is recorded before it leaves the count.
  for (int tries = 0; tries < 500; ++tries) {
    const std::optional<Message> count = session.AskControl({{"type", 35}});
    ASSERT_TRUE(count);
    if (values::ToInt32(values::Member(*count, "count")) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(session.SendControl({{"type", 12}}));
  EXPECT_EQ(Describe(platform.Host().Wait()), "exited with status 0");

  const Capture capture = session.Read();
  ASSERT_EQ(capture.error, "");
  EXPECT_EQ(capture.warning, "");
  for (const auto& [channel, frames] : session.frames) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(FramesOf(capture, channel, false), frames.sent);
    EXPECT_EQ(FramesOf(capture, channel, true), frames.received);
  }

  ASSERT_FALSE(capture.records.empty());
  const Record& start = capture.records.front();
  EXPECT_EQ(start.kind, RecordKind::kHostStart);
  EXPECT_EQ(start.Number(FieldKey::kHostId), platform.Id());
  EXPECT_EQ(start.Number(FieldKey::kProcessId), static_cast<std::uint64_t>(platform.Host().Pid()));
  EXPECT_EQ(start.Text(FieldKey::kVersion), EXTRUN_VERSION);
  const std::vector<std::string> arguments = start.Texts(FieldKey::kArgument);
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(arguments[1], platform.ControlName());
  EXPECT_EQ(arguments[2], std::to_string(platform.Id()));

  std::vector<std::string> loaders;
  for (const Record* load : RecordsOf(capture, RecordKind::kLibraryLoad)) {
    EXPECT_EQ(load->Text(FieldKey::kPath), kFull);
    EXPECT_EQ(load->Number(FieldKey::kSucceeded), 1u);
    loaders.push_back(load->Text(FieldKey::kLoader).value_or("?"));
  }
  EXPECT_THAT(loaders, ElementsAre("control", "probe", "object"));

  const std::vector<const Record*> attach = RecordsOf(capture, RecordKind::kObjectAttach);
  ASSERT_EQ(attach.size(), 1u);
  EXPECT_EQ(attach[0]->Number(FieldKey::kObjectId), 1u);
  EXPECT_EQ(attach[0]->Text(FieldKey::kClassName), "Callbacks");
  EXPECT_EQ(attach[0]->Text(FieldKey::kChannel), obj);
  EXPECT_EQ(attach[0]->Text(FieldKey::kCallbackChannel), cb);
  EXPECT_EQ(attach[0]->Number(FieldKey::kSucceeded), 1u);
  EXPECT_EQ(attach[0]->Text(FieldKey::kExtensionName), "FullCallbacks");

  const std::vector<const Record*> end = RecordsOf(capture, RecordKind::kObjectEnd);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0]->Number(FieldKey::kObjectId), 1u);
  EXPECT_EQ(end[0]->Text(FieldKey::kReason), "end of channel");

  EXPECT_EQ(capture.records.back().kind, RecordKind::kControlEnd);
  EXPECT_EQ(capture.records.back().Text(FieldKey::kReason), "quit");
  EXPECT_TRUE(RecordsOf(capture, RecordKind::kCrash).empty());
}

// Hosts started with one capture file: the first keeps it, each later one captures beside it
// into a file of its own, named with its process id; neither disturbs the other.
TEST(CaptureEndToEndTest, HostsGivenOneCaptureFileEachCaptureWhole) {
  CapturedSession first;
  CapturedSession second(first.path);
  const std::string secondPath = first.path + "." + std::to_string(second.platform.Host().Pid());
  for (CapturedSession* session : {&first, &second}) {
    ASSERT_TRUE(session->AskControl({{"type", 0}, {"AppInfo", {{"path", kFull}}}}));
    ASSERT_TRUE(session->AskControl({{"type", 35}}));
  }
  for (CapturedSession* session : {&first, &second}) {
    ASSERT_TRUE(session->SendControl({{"type", 12}}));
    EXPECT_EQ(Describe(session->platform.Host().Wait()), "exited with status 0");
  }
  const Capture firstCapture = first.Read();
  const Capture secondCapture = capture::ReadCaptureFile(secondPath);
  std::filesystem::remove(secondPath);
  for (const auto& [capture, session] :
       {std::pair{&firstCapture, &first}, std::pair{&secondCapture, &second}}) {
    ASSERT_EQ(capture->error, "");
    EXPECT_EQ(capture->warning, "");
    ASSERT_FALSE(capture->records.empty());
    EXPECT_EQ(capture->records.front().Number(FieldKey::kProcessId),
              static_cast<std::uint64_t>(session->platform.Host().Pid()));
    EXPECT_EQ(FramesOf(*capture, session->platform.ControlName(), false),
              session->frames[session->platform.ControlName()].sent);
    EXPECT_EQ(capture->records.back().Text(FieldKey::kReason), "quit");
  }
}

// A file system of its own, `megabytes` large, mounted on a new directory in a mount namespace
// of this process alone (so that nothing stays mounted whatever becomes of the test). Empty
// path when the process may not mount.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(int megabytes) {
    char pattern[] = "/tmp/extrun_capture_small_fs.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    directory = pattern;
    const std::string size = "size=" + std::to_string(megabytes) + "m,mode=0700";
    if (::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("tmpfs", pattern, "tmpfs", 0, size.c_str()) == 0) {
      path = pattern;
    }
  }
  ~SmallFileSystem() {
    if (!path.empty()) ::umount2(path.c_str(), MNT_DETACH);
    if (!directory.empty()) ::rmdir(directory.c_str());
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  std::string path;

 private:
  std::string directory;
};

// A capture whose disk fills up: the calls go on, the capture's last record says why it
// stopped, and the file ends with that record, no room given ahead left after it.
TEST(CaptureEndToEndTest, CaptureOnAFullDiskEndsWithARecordThatSaysSo) {
  SmallFileSystem disk(6);
  if (disk.path.empty()) GTEST_SKIP() << "cannot mount a small file system here";
  const std::string path = disk.path + "/session.capture";
  {
    CapturedSession session(path);
    ASSERT_TRUE(session.AskControl({{"type", 0}, {"AppInfo", {{"path", kFull}}}}));
    peer::Listener objectListener(session.platform.NewChannelName("obj"), session.platform.Id());
    peer::Listener callbackListener(session.platform.NewChannelName("cb"), session.platform.Id());
    const std::string obj = objectListener.ChannelName();
    std::optional<peer::Connection> object =
        session.Create("Main", objectListener, callbackListener);
    ASSERT_TRUE(object);
    ASSERT_TRUE(session.Receive(*object, obj));
    ASSERT_TRUE(callbackListener.Accept());
    // Each call puts 2 MiB into the capture, twice the text: eight outgrow the disk.
    const std::string text(1024 * 1024, 'x');
    for (int call = 0; call < 8; ++call) {
      SCOPED_TRACE("call " + std::to_string(call));
      const std::optional<Message> reply =
          session.Ask(*object, obj, CallRequest(testcomp::main_class::kEcho, {text}));
      ASSERT_TRUE(reply);
      EXPECT_TRUE(values::Member(*reply, "result") == Message(true));
    }
    object.reset();
    const Capture capture = session.Finish();
    EXPECT_EQ(Describe(session.platform.Host().Wait()), "exited with status 0");
    ASSERT_EQ(capture.error, "");
    ASSERT_FALSE(capture.records.empty());
    EXPECT_EQ(capture.records.front().kind, RecordKind::kHostStart);
    const Record& last = capture.records.back();
    EXPECT_EQ(last.kind, RecordKind::kCaptureStop);
    EXPECT_EQ(last.Text(FieldKey::kReason), "no room left on its disk");
    // The stop record, whose only field is the reason, is the end of the file.
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    EXPECT_TRUE(bytes.ends_with("no room left on its disk"));
  }
}

// Every way an object can fail to attach is told apart in its attach record.
TEST(CaptureEndToEndTest, AttachRecordSaysWhyAnObjectDidNotAttach) {
  const struct {
    const char* name;
    std::string library;
    std::string className;
    std::int32_t addntype;
    std::string reason;
  } kCases[] = {
      {"library that does not load", "/nonexistent/extrun/component.so", "Main", 2,
       "the library /nonexistent/extrun/component.so did not load: "
       "/nonexistent/extrun/component.so: cannot open shared object file"},
      {"no such export", EXTRUN_TEST_COMPONENT_NO_GET_CLASS_OBJECT, "Main", 2,
       "the library exports no \"GetClassObject\""},
      {"no object of the class", kFull, "NoSuchClass", 2,
       "\"GetClassObject\" answered 0 for class NoSuchClass"},
      {"Initialize answered false", EXTRUN_TEST_COMPONENT_INITIALIZE_FALSE, "Main", 2,
       "\"Initialize\" answered false"},
      {"SetAllocator answered false", EXTRUN_TEST_COMPONENT_SET_ALLOCATOR_FALSE, "Main", 2,
       "\"SetAllocator\" answered false"},
      {"add-in type that binds nothing", kFull, "Main", 1, "add-in type 1 is not 2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CapturedSession session;
    peer::Platform& platform = session.platform;
    ASSERT_TRUE(session.AskControl({{"type", 0}, {"AppInfo", {{"path", c.library}}}}));
    peer::Listener objectListener(platform.NewChannelName("obj"), platform.Id());
    peer::Listener callbackListener(platform.NewChannelName("cb"), platform.Id());
    std::optional<peer::Connection> object =
        session.Create(c.className, objectListener, callbackListener, c.addntype);
    ASSERT_TRUE(object);
    EXPECT_EQ(session.Receive(*object, objectListener.ChannelName()),
              (Message{{"retVal", false}, {"type", 5}}));
    EXPECT_TRUE(object->WaitClosed());
    const Capture capture = session.Finish();

    const std::vector<const Record*> attach = RecordsOf(capture, RecordKind::kObjectAttach);
    ASSERT_EQ(attach.size(), 1u);
    EXPECT_EQ(attach[0]->Number(FieldKey::kSucceeded), 0u);
    EXPECT_EQ(attach[0]->Text(FieldKey::kClassName), c.className);
    EXPECT_THAT(attach[0]->Text(FieldKey::kReason).value_or(""), HasSubstr(c.reason));
    const std::vector<const Record*> end = RecordsOf(capture, RecordKind::kObjectEnd);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0]->Text(FieldKey::kReason), "attachment failed");
  }
}

// The last record tells why the control loop ended.
TEST(CaptureEndToEndTest, ControlLoopEndRecordSaysWhy) {
  const struct {
    const char* name;
    // Sends what ends the loop.
    std::function<void(CapturedSession&)> end;
    std::string reason;
  } kCases[] = {
      {"quit",
       [](CapturedSession& s) {
         s.SendControl({{"type", 12}});
       },
       "quit"},
      {"end of channel", [](CapturedSession& s) { s.platform.Control().Close(); },
       "end of channel"},
      {"undefined type",
       [](CapturedSession& s) {
         s.SendControl({{"type", 2}});
       },
       "undefined type 2"},
      {"type given as a text",
       [](CapturedSession& s) {
         s.SendControl({{"type", "12"}});
       },
       "a message without a numeric \"type\""},
      {"no type",
       [](CapturedSession& s) {
         s.SendControl({{"x", 1}});
       },
       "Key 'type' not found"},
      {"frame that does not decode",
       [](CapturedSession& s) { s.platform.Control().WriteFrame(Bytes{0x1C}); },
       "Invalid CBOR at byte 0"},
      {"malformed member",
       [](CapturedSession& s) {
         s.SendControl({{"type", 0}, {"AppInfo", {{"AppType", "one"}}}});
       },
       "Not an integer"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CapturedSession session;
    c.end(session);
    EXPECT_EQ(Describe(session.platform.Host().Wait()), "exited with status 0");
    const Capture capture = session.Read();
    ASSERT_FALSE(capture.records.empty());
    EXPECT_EQ(capture.records.back().kind, RecordKind::kControlEnd);
    EXPECT_THAT(capture.records.back().Text(FieldKey::kReason).value_or(""), HasSubstr(c.reason));
  }
}

// A method that writes through a null pointer: the host still ends by the signal, the file ends
// with its last record, and that record names the signal, the object, its class, the request and
// the member, and holds a backtrace through the component's library.
TEST(CaptureEndToEndTest, CrashRecordNamesTheObjectTheRequestAndAFrameOfTheComponent) {
  CapturedSession session;
  peer::Platform& platform = session.platform;
  ASSERT_TRUE(
      session.AskControl({{"type", 0}, {"AppInfo", {{"path", EXTRUN_HOST_FAULTY_COMPONENT}}}}));
  peer::Listener objectListener(platform.NewChannelName("obj"), platform.Id());
  peer::Listener callbackListener(platform.NewChannelName("cb"), platform.Id());
  const std::string obj = objectListener.ChannelName();
  std::optional<peer::Connection> object =
      session.Create("Faulty", objectListener, callbackListener);
  ASSERT_TRUE(object);
  ASSERT_TRUE(session.Receive(*object, obj));
  ASSERT_TRUE(callbackListener.Accept());
  ASSERT_TRUE(session.Ask(*object, obj, CallRequest(0, Message::array())));
  ASSERT_TRUE(session.Send(*object, obj, CallRequest(1, Message::array())));
  EXPECT_EQ(Describe(platform.Host().Wait()), "killed by signal " + std::to_string(SIGSEGV));

  // The handler cuts the file after the crash record: no room given ahead is left.
  const Capture capture = session.Read();
  ASSERT_EQ(capture.error, "");
  EXPECT_EQ(capture.warning, "");
  ASSERT_FALSE(capture.records.empty());
  const Record& crash = capture.records.back();
  ASSERT_EQ(crash.kind, RecordKind::kCrash);
  EXPECT_EQ(crash.Number(FieldKey::kSignal), static_cast<std::uint64_t>(SIGSEGV));
  EXPECT_EQ(crash.Number(FieldKey::kObjectId), 1u);
  EXPECT_EQ(crash.Text(FieldKey::kClassName), "Faulty");
  EXPECT_EQ(crash.Signed(FieldKey::kRequestType), 2);
  EXPECT_EQ(crash.Signed(FieldKey::kMemberNumber), 1);
  const std::string library =
      std::filesystem::path(EXTRUN_HOST_FAULTY_COMPONENT).filename().string();
  EXPECT_THAT(crash.Text(FieldKey::kBacktrace).value_or(""), HasSubstr(library));
}

}  // namespace
}  // namespace host
