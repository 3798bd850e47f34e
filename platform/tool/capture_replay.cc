#include "tool/capture_replay.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "peer/listener.h"
#include "peer/platform.h"
#include "peer/protocol.h"
#include "peer/session.h"
#include "tool/callback_policy.h"
#include "tool/capture_words.h"
#include "tool/channel.h"
#include "tool/description.h"
#include "tool/host_capture.h"
#include "tool/host_ending.h"
#include "tool/host_session.h"
#include "tool/message_difference.h"
#include "tool/replay_library.h"
#include "tool/request_answers.h"
#include "tool/tool_error.h"
#include "tool/value_notation.h"

namespace tool {
namespace {

using capture::FieldKey;
using capture::Record;
using capture::RecordKind;
using values::Bytes;
using values::Message;
using namespace std::chrono_literals;

// The longest an idle collector waits before it looks at finishing_ again.
constexpr peer::Duration kPoll = 20ms;

// The first difference: it ends the replay.
class DifferenceFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string FrameText(const Bytes& body) {
  if (std::optional<Message> message = BodyMessage(body)) return FormatValue(*message);
  return "a frame of " + std::to_string(body.size()) + " bytes that is not a message";
}

// The platform's message in words, for naming the host's answer to it.
std::string RequestText(const Message& message, const Description* description) {
  const std::int64_t type = MessageType(message);
  // A member that is missing or not a 32-bit number gives -1: the result serves a text only and
  // must not end the replay.
  auto number = [&](const char* key) -> std::int32_t {
    try {
      return values::ToInt32(values::Member(message, key));
    } catch (const std::exception&) {
      return -1;
    }
  };
  // Used while no description has been received, so the label functions still have one to look the
  // number up in.
  const Description none;
  const Description& members = description != nullptr ? *description : none;
  switch (type) {
    case peer::kCallMethodType:
      return "the call of method " + std::to_string(number("metNumber")) + " (" +
             MethodLabel(members, number("metNumber")) + ")";
    case peer::kSetPropertyType:
      return "the setting of property " + std::to_string(number("propNumber")) + " (" +
             PropertyLabel(members, number("propNumber")) + ")";
    case peer::kGetPropertyType:
      return "the reading of property " + std::to_string(number("propNumber")) + " (" +
             PropertyLabel(members, number("propNumber")) + ")";
    default:
      return "message " + std::to_string(type);
  }
}

// "init (0)", "create object (4)", ..., "control message 12".
std::string ControlText(std::int64_t type) {
  const std::optional<std::string> name = ControlMessageName(type);
  return name ? *name + " (" + std::to_string(type) + ")"
              : "control message " + std::to_string(type);
}

// Reads one object's callback channel on a thread of its own, from the moment the object
// exists, so that a component posting many events never blocks on a full channel.
class EventCollector {
 public:
  explicit EventCollector(peer::Listener& listener) : listener_(listener) {
    thread_ = std::thread([this] { Run(); });
  }
  EventCollector(const EventCollector&) = delete;
  EventCollector& operator=(const EventCollector&) = delete;
  // Ends the thread without waiting for the host, since destroying a joinable std::thread would
  // terminate the program.
  ~EventCollector() { Finish(peer::Duration::zero()); }

  // Once the host has ended the object (or the host has ended): takes the channel if the host
  // connected it and reads until the host closes it or the deadline passes.
  void Finish(peer::Duration timeout) {
    // A second call does nothing, so the destructor and Replayer::Finish can follow an earlier
    // Finish.
    if (!thread_.joinable()) return;
    deadline_ = peer::Clock::now() + timeout;
    finishing_ = true;
    thread_.join();
  }
  // The frames received, in arrival order; call after Finish.
  const std::vector<Bytes>& Frames() const { return frames_; }

 private:
  void Run() {
    std::optional<peer::Connection> connection;
    while (!connection) {
      // Read before Accept, so that after finishing is requested there is one more attempt and a
      // connection made just before is not missed.
      const bool last = finishing_.load();
      connection = listener_.Accept(last ? peer::Duration::zero() : kPoll);
      if (!connection && last) return;
    }
    for (;;) {
      // While frames keep coming the deadline is not looked at; what is queued is taken first.
      if (std::optional<Bytes> frame = connection->ReadFrame(kPoll)) {
        frames_.push_back(std::move(*frame));
        continue;
      }
      if (connection->Closed()) return;
      if (finishing_.load() && peer::Clock::now() >= deadline_) return;
    }
  }

  peer::Listener& listener_;
  // Written before `finishing_` is set, read after it is seen set.
  peer::Clock::time_point deadline_{};
  std::atomic<bool> finishing_{false};
  // Filled by the thread alone and read after join, so it needs no lock.
  std::vector<Bytes> frames_;
  std::thread thread_;
};

// One object of the captured session, as the replay sees it.
struct ReplayedObject {
  std::string channel;
  std::string callbackChannel;
  std::unique_ptr<peer::Listener> objectListener;
  std::unique_ptr<peer::Listener> callbackListener;
  std::optional<peer::Connection> connection;
  std::unique_ptr<EventCollector> events;
  // The captured events, back to back, and where each ends: kept compactly, as a session may
  // hold many.
  Bytes capturedEventBytes;
  std::vector<std::size_t> capturedEventEnds;
  std::optional<std::uint64_t> id;
  std::string className;
  // The platform's last message on the object channel, in words.
  std::string lastRequest = "no request";
  bool endedInCapture = false;

  std::string Name() const {
    std::string name = "object";
    if (id) name += " " + std::to_string(*id);
    if (!className.empty()) name += " (" + className + ")";
    return name;
  }
};

class Replayer {
 public:
  Replayer(capture::CaptureReader& reader, const ReplayOptions& options)
      : reader_(reader), options_(options), library_(options.library) {}

  ReplayResult Run() {
    Start();
    try {
      Record record;
      while (!crashed_ && reader_.Next(record)) {
        time_ = record.time;
        described_.Note(record);
        Step(reader_.Count() - 1, record);
        if (answers_.NeverAnswered(record)) NoteUnanswered(record);
      }
      Finish();
    } catch (const DifferenceFound& found) {
      result_.difference = found.what();
    }
    return result_;
  }

 private:
  // One pass before the host starts: the host start record, the library paths of the
  // control messages (the host loads only the library given), whether the captured host
  // crashed, and which requests it answered.
  void Survey() {
    std::optional<std::vector<std::string>> arguments;
    LibraryPaths paths("");
    // A library path that cannot be replaced: said once the pass is through.
    std::optional<CaptureUnusableError> refused;
    bool crashed = false;
    Record record;
    while (reader_.Next(record)) {
      if (reader_.Count() == 1) startTime_ = record.time;
      if (record.kind == RecordKind::kHostStart && !arguments) {
        arguments = record.Texts(FieldKey::kArgument);
        // The host and its two arguments: the control channel's name, the host's id.
        if (arguments->size() >= 3) controlName_ = (*arguments)[1];
      }
      if (record.kind == RecordKind::kFrameRead && !controlName_.empty() &&
          record.channel == controlName_ && !refused) {
        try {
          paths.Next(record, reader_.Count());
        } catch (const CaptureUnusableError& error) {
          refused = error;
        }
      }
      crashed = crashed || record.kind == RecordKind::kCrash;
      answers_.Note(record);
    }
    if (options_.surveyed) options_.surveyed(reader_);
    reader_.Rewind();
    if (!arguments) throw CaptureUnusableError("the capture has no host start record");
    if (arguments->size() < 3) {
      throw CaptureUnusableError("the captured host was started without its two arguments");
    }
    if (refused) throw *refused;
    extraArguments_.assign(arguments->begin() + 3, arguments->end());
    paths.End();
    if (options_.library.empty() && !paths.Found().empty()) {
      std::string loads;
      for (const std::string& path : paths.Found()) loads += (loads.empty() ? "" : ", ") + path;
      throw CaptureUnusableError("the capture loads " + loads + "; replay it with --library PATH");
    }
    if (crashed) hostCapture_.emplace();
  }

  void Start() {
    Survey();
    // When the captured host crashed, the host's own capture says where it crashes.
    peer::LaunchOptions launch{.program = options_.program};
    if (std::optional<std::string> setting =
            hostCapture_ ? hostCapture_->HostSetting() : std::nullopt) {
      launch.environment.emplace_back("EXTRUN_CAPTURE", *setting);
    }
    try {
      platform_.emplace(peer::PlatformOptions{
          .launch = launch,
          .extraArguments = extraArguments_,
          .controlName = controlName_,
          .connectTimeout = options_.timeout,
      });
      // Only the capture of this host counts: owned by this user, its start record naming it.
      if (hostCapture_) hostCapture_->SetHost(platform_->Id(), platform_->Host().Pid());
    } catch (const peer::HostNotConnectedError& error) {
      throw ToolError("the host did not connect: " +
                      DescribeEnding(options_.program, error.Ending()));
    } catch (const std::system_error& error) {
      throw ToolError("cannot start the host " + options_.program + ": " + error.code().message());
    }
  }

  void Step(std::size_t index, const Record& record) {
    // The kinds are named from the host's side: what it read is sent here, what it wrote is
    // awaited.
    switch (record.kind) {
      case RecordKind::kFrameRead:
        Send(index, record);
        break;
      case RecordKind::kFrameWritten:
        Compare(index, record);
        break;
      case RecordKind::kObjectAttach:
        NoteAttach(record);
        break;
      case RecordKind::kObjectEnd:
        EndObject(index, record);
        break;
      case RecordKind::kControlEnd:
        controlEnded_ = record.Text(FieldKey::kReason).value_or("");
        // The captured host saw its control channel end, so the new one needs the same to leave
        // its loop. Shutting the writing side alone keeps replies readable.
        if (controlEnded_.rfind("end of channel", 0) == 0) {
          ::shutdown(platform_->Control().Fd(), SHUT_WR);
        }
        break;
      case RecordKind::kCrash:
        ExpectCrash(index, record);
        break;
      // Other kinds call for no action; the host start record has already been used by Start.
      default:
        break;
    }
  }

  // A request sent (Send has named it) that the captured host never answered.
  void NoteUnanswered(const Record& record) {
    if (record.channel == controlName_) {
      result_.unanswered.push_back(lastControl_ + " on the control channel");
      return;
    }
    if (const ReplayedObject* object = ObjectOf(record.channel)) {
      result_.unanswered.push_back(object->lastRequest + " on the object channel " +
                                   record.channel + " of " + object->Name());
    }
  }

  // The record in hand, the `index`th (from 0).
  std::string Where(std::size_t index) const {
    const double seconds = static_cast<double>(time_ - startTime_) / 1e9;
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", seconds);
    return "record " + std::to_string(index + 1) + " (+" + time + " s)";
  }

  std::string HostEnding() {
    // A host that is just going down gets a second to do so, so its ending can be named; one still
    // running adds nothing to the text.
    const peer::ExitInfo info = platform_->Host().Wait(1s);
    if (info.timedOut) return "";
    return " (" + DescribeEnding(options_.program, info) + ")";
  }

  [[noreturn]] void Differ(std::size_t index, const std::string& what) {
    throw DifferenceFound(Where(index) + ": " + what);
  }

  ReplayedObject* ObjectOf(const std::string& channel) {
    for (const std::unique_ptr<ReplayedObject>& object : objects_) {
      if (object->channel == channel || object->callbackChannel == channel) return object.get();
    }
    return nullptr;
  }

  ReplayedObject& KnownObject(std::size_t index, const std::string& channel) {
    ReplayedObject* object = ObjectOf(channel);
    if (object == nullptr) {
      // Not a difference: the capture contradicts itself, so the new host cannot be judged by it.
      throw CaptureUnusableError(Where(index) + ": a frame on channel " + channel +
                                 ", which no create message of the capture names");
    }
    return *object;
  }

  // The object channel, accepted when first needed.
  peer::Connection& Connection(std::size_t index, ReplayedObject& object) {
    if (!object.connection) {
      // The host may still be working on the create message, so this waits for it to connect, up
      // to the timeout.
      object.connection = object.objectListener->Accept(options_.timeout);
      if (!object.connection) {
        Differ(index, "the host did not connect the object channel " + object.channel + " of " +
                          object.Name() + HostEnding());
      }
    }
    return *object.connection;
  }

  void PrepareObject(const Message& create) {
    std::string channel;
    std::string callbackChannel;
    try {
      channel = values::ToText(values::Member(create, "channel"));
      callbackChannel = values::ToText(values::Member(create, "channelCB"));
    } catch (const std::exception&) {
      return;  // The host refuses it as the captured host did.
    }
    // A second create for a channel in use sets up nothing more; the message is still sent.
    if (ObjectOf(channel) != nullptr) return;
    auto object = std::make_unique<ReplayedObject>();
    object->channel = channel;
    object->callbackChannel = callbackChannel;
    object->className = values::HasMember(create, "cls_name") && create["cls_name"].is_string()
                            ? create["cls_name"].get<std::string>()
                            : "";
    object->objectListener = std::make_unique<peer::Listener>(channel, platform_->Id());
    object->callbackListener = std::make_unique<peer::Listener>(callbackChannel, platform_->Id());
    // Its thread listens from here on, before the create message has gone out.
    object->events = std::make_unique<EventCollector>(*object->callbackListener);
    objects_.push_back(std::move(object));
  }

  void Send(std::size_t index, const Record& record) {
    Bytes body(record.body.begin(), record.body.end());
    peer::Connection* connection = nullptr;
    if (record.channel == controlName_) {
      ControlFrames frames = library_.Next(record, index + 1);
      if (frames.message) {
        const std::int64_t type = MessageType(*frames.message);
        if (type == peer::kCreateObjectType) PrepareObject(*frames.message);
        lastControl_ = ControlText(type);
      }
      if (!record.Incomplete()) {
        for (const Bytes& whole : frames.bodies)
          SendFrame(index, record, platform_->Control(), whole);
        return;
      }
      connection = &platform_->Control();
    } else {
      ReplayedObject& object = KnownObject(index, record.channel);
      if (record.channel == object.callbackChannel) return;  // nothing travels that way
      if (std::optional<Message> message = BodyMessage(body)) {
        object.lastRequest = RequestText(*message, DescriptionOf(object));
      }
      connection = &Connection(index, object);
    }
    SendFrame(index, record, *connection, body);
  }

  void SendFrame(std::size_t index, const Record& record, peer::Connection& connection,
                 const Bytes& body) {
    bool sent = false;
    if (record.Incomplete()) {
      // A frame the captured platform did not finish: its length, then what did arrive.
      Bytes bytes(4 + body.size());
      for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(record.announced >> (8 * i));
      std::copy(body.begin(), body.end(), bytes.begin() + 4);
      sent = connection.WriteRaw(bytes);
    } else {
      sent = connection.WriteFrame(body);
    }
    if (!sent) {
      Differ(index, "the host no longer reads channel " + record.channel +
                        ", which the captured "
                        "host read " +
                        FrameText(body) + " from" + HostEnding());
    }
  }

  // What the host's message on `channel` answers, in words.
  std::string MessageName(const Bytes& captured, const std::string& channel,
                          const ReplayedObject* object) const {
    const std::optional<Message> message = BodyMessage(captured);
    const std::int64_t type = message ? MessageType(*message) : -1;
    if (object == nullptr) {
      return "the reply " + std::to_string(type) + " to " + lastControl_ +
             " on the control channel";
    }
    const std::string where = " on the object channel " + channel + " of " + object->Name();
    if (type == peer::kDescribeReplyType && object->lastRequest == "no request") {
      return "the description (5)" + where;
    }
    if (peer::IsCallbackType(type)) {
      return "the call-back " + CallbackName(type) + " (" + std::to_string(type) + ") during " +
             object->lastRequest + where;
    }
    if (type == peer::kErrorType)
      return "the error message (11) for " + object->lastRequest + where;
    return "the reply " + std::to_string(type) + " to " + object->lastRequest + where;
  }

  void Compare(std::size_t index, const Record& record) {
    // The captured host failed to write it: what the platform received is unknown.
    if (record.Incomplete()) return;
    const Bytes captured(record.body.begin(), record.body.end());
    ReplayedObject* object = nullptr;
    peer::Connection* connection = &platform_->Control();
    if (record.channel != controlName_) {
      object = &KnownObject(index, record.channel);
      if (record.channel == object->callbackChannel) {
        object->capturedEventBytes.insert(object->capturedEventBytes.end(), captured.begin(),
                                          captured.end());
        object->capturedEventEnds.push_back(object->capturedEventBytes.size());
        return;
      }
      connection = &Connection(index, *object);
    }
    const std::string name = MessageName(captured, record.channel, object);
    ++result_.compared;
    std::optional<Bytes> came = connection->ReadFrame(options_.timeout);
    if (!came) {
      if (connection->Closed()) {
        Differ(index, name + ": captured " + FrameText(captured) +
                          ", but the host closed the "
                          "channel" +
                          HostEnding());
      }
      Differ(index, name + ": captured " + FrameText(captured) + ", nothing came within " +
                        SecondsText(options_.timeout));
    }
    if (*came == captured) return;
    std::optional<Message> expected = BodyMessage(captured);
    std::optional<Message> actual = BodyMessage(*came);
    if (expected && actual) {
      // The live-object count is a poll of objects that end on their own threads: a platform
      // that waits for an end asks until the count drops, and how many answers still count the
      // ending object depends on timing. Only the rest of that reply must match.
      if (MessageType(*expected) == peer::kCountObjectsReplyType &&
          MessageType(*actual) == peer::kCountObjectsReplyType) {
        expected->erase("count");
        actual->erase("count");
      }
      if (std::optional<std::string> difference = FirstDifference(*expected, *actual)) {
        Differ(index, name + ": " + *difference);
      }
      return;
    }
    Differ(index, name + ": captured " + FrameText(captured) + ", came " + FrameText(*came));
  }

  // The object's description as the captured host sent it; null before it or without it.
  const Description* DescriptionOf(const ReplayedObject& object) const {
    if (!object.id) return nullptr;
    const auto found = described_.descriptions.find(*object.id);
    return found != described_.descriptions.end() ? &found->second : nullptr;
  }

  void NoteAttach(const Record& record) {
    ReplayedObject* object = ObjectOf(record.Text(FieldKey::kChannel).value_or(""));
    if (object == nullptr) return;
    object->id = record.Number(FieldKey::kObjectId);
    if (std::optional<std::string> className = record.Text(FieldKey::kClassName)) {
      object->className = *className;
    }
  }

  ReplayedObject* ObjectWithId(std::optional<std::uint64_t> id) {
    for (const std::unique_ptr<ReplayedObject>& object : objects_) {
      // Two empty optionals compare equal, so without the test of id an end record lacking one
      // would match an object not yet attached.
      if (id && object->id == id) return object.get();
    }
    return nullptr;
  }

  // The captured object ended here: the platform closes its side, and the host must end the
  // object and say nothing more on its channel.
  void EndObject(std::size_t index, const Record& record) {
    ReplayedObject* object = ObjectWithId(record.Number(FieldKey::kObjectId));
    if (object == nullptr) return;
    object->endedInCapture = true;
    // Accepts the channel now if no earlier frame needed it, since the shutdown below takes an
    // open connection.
    peer::Connection& connection = Connection(index, *object);
    ::shutdown(connection.Fd(), SHUT_WR);
    if (!connection.WaitClosed(options_.timeout)) {
      Differ(index, "the captured host ended " + object->Name() + " (" +
                        record.Text(FieldKey::kReason).value_or("") + "), the host did not" +
                        HostEnding());
    }
    // After WaitClosed the host can add nothing, so a zero timeout is enough to find a leftover
    // frame.
    NoExtraFrame(index, connection,
                 "the object channel " + object->channel + " of " + object->Name());
    // Events may still be queued when the object ends; this reads on until the host closes the
    // callback channel or the timeout passes.
    object->events->Finish(options_.timeout);
  }

  void NoExtraFrame(std::size_t index, peer::Connection& connection, const std::string& channel) {
    if (std::optional<Bytes> extra = connection.ReadFrame(peer::Duration::zero())) {
      Differ(index, "the host sent on " + channel +
                        " a message the capture does not have: " + FrameText(*extra));
    }
  }

  void ExpectCrash(std::size_t index, const Record& record) {
    crashed_ = true;
    const int signal = static_cast<int>(record.Number(FieldKey::kSignal).value_or(0));
    const peer::ExitInfo ending = platform_->Host().Wait(options_.timeout);
    const std::string captured = "the captured host crashed by signal " + std::to_string(signal);
    if (!ending.signaled) {
      Differ(index, captured + ", the host did not: " +
                        (ending.timedOut ? std::string("it still runs")
                                         : DescribeEnding(options_.program, ending)));
    }
    if (ending.signal != signal) {
      Differ(index, captured + ", the host " + DescribeEnding(options_.program, ending));
    }
    const std::string where = CrashWords(record);
    const std::optional<Record> again = HostCrash();
    if (!again) {
      result_.crash = "signal " + std::to_string(signal);
      return;
    }
    const std::string came = CrashWords(*again);
    if (came != where)
      Differ(index, "the captured host crashed by " + where + ", the host by " + came);
    result_.crash = where;
  }

  // The crash record of the host's own capture.
  std::optional<Record> HostCrash() const {
    if (!hostCapture_) return std::nullopt;
    return hostCapture_->Crash();
  }

  // "signal 11 in method 2 (Remove)": the signal and the request the crashing thread served.
  std::string CrashWords(const Record& crash) const {
    return "signal " + std::to_string(crash.Number(FieldKey::kSignal).value_or(0)) + " " +
           ServedRequestText(crash, described_, RequestWording::kBrief);
  }

  void Finish() {
    const std::size_t last = reader_.Count() == 0 ? 0 : reader_.Count() - 1;
    // Objects the capture leaves alive (it stops short) are ended the way the platform ends
    // them, so that their components send the events posted so far.
    for (const std::unique_ptr<ReplayedObject>& object : objects_) {
      if (crashed_ || object->endedInCapture || !object->connection) continue;
      ::shutdown(object->connection->Fd(), SHUT_WR);
      object->connection->WaitClosed(options_.timeout);
    }
    if (!crashed_ && !controlEnded_.empty()) {
      const peer::ExitInfo ending = platform_->Host().Wait(options_.timeout);
      if (!ending.exited || ending.status != 0) {
        Differ(last, "the captured host ended its control loop (" + controlEnded_ +
                         ") and exited, the host " +
                         (ending.timedOut ? std::string("still runs")
                                          : DescribeEnding(options_.program, ending)));
      }
      NoExtraFrame(last, platform_->Control(), "the control channel");
    } else if (!crashed_) {
      // The capture stops short (the host killed, or the file cut): so does the replay.
      platform_->Host().Signal(SIGKILL);
      platform_->Host().Wait(options_.timeout);
    }
    for (const std::unique_ptr<ReplayedObject>& object : objects_) {
      object->events->Finish(options_.timeout);
      CompareEvents(last, *object);
    }
  }

  // Events as a multiset: every captured event must come, and nothing else from an object
  // that ended in the capture.
  void CompareEvents(std::size_t index, const ReplayedObject& object) {
    std::multiset<Bytes> came(object.events->Frames().begin(), object.events->Frames().end());
    const std::size_t captured = object.capturedEventEnds.size();
    result_.compared += captured;
    const std::string whose = "the events of " + object.Name() + " on " + object.callbackChannel;
    std::size_t begin = 0;
    for (const std::size_t end : object.capturedEventEnds) {
      const Bytes event(object.capturedEventBytes.begin() + static_cast<std::ptrdiff_t>(begin),
                        object.capturedEventBytes.begin() + static_cast<std::ptrdiff_t>(end));
      begin = end;
      const auto found = came.find(event);
      if (found == came.end()) {
        Differ(index, whose + ": captured " + std::to_string(captured) + ", came " +
                          std::to_string(object.events->Frames().size()) +
                          "; this captured one did not come: " + FrameText(event));
      }
      came.erase(found);
    }
    if (object.endedInCapture && !came.empty()) {
      Differ(index, whose + ": captured " + std::to_string(captured) + ", came " +
                        std::to_string(object.events->Frames().size()) +
                        "; this one is not in the capture: " + FrameText(*came.begin()));
    }
  }

  capture::CaptureReader& reader_;
  const ReplayOptions& options_;
  std::optional<HostCapture> hostCapture_;
  LibraryPaths library_;
  std::uint64_t startTime_ = 0;
  // The time of the record in hand.
  std::uint64_t time_ = 0;
  std::string controlName_;
  // The captured host's arguments after its first two.
  std::vector<std::string> extraArguments_;
  std::optional<peer::Platform> platform_;
  std::vector<std::unique_ptr<ReplayedObject>> objects_;
  std::string lastControl_ = "no control message";
  std::string controlEnded_;
  bool crashed_ = false;
  RequestAnswers answers_;
  // The descriptions the captured host sent, as far as the replay has come.
  CapturedObjects described_;
  ReplayResult result_;
};

}  // namespace

ReplayResult ReplayCapture(capture::CaptureReader& reader, const ReplayOptions& options) {
  reader.Rewind();
  return Replayer(reader, options).Run();
}

}  // namespace tool
