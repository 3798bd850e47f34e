// Components that do what buggy components do, each driven through a real host: the host
// answers the platform soundly and goes on serving.
#include "components/hostile_component.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fault_test_support.h"
#include "host/testing/forked_host.h"
#include "host/testing/host_test_support.h"
#include "peer/host_process.h"
#include "peer/protocol.h"
#include "peer/socket_address.h"
#include "peer/unique_id.h"
#include "peer/wait_readable.h"

namespace reliability {
namespace {

using host::end_to_end::Describe;
using namespace testcomp::hostile;

const std::string kHostile = EXTRUN_TEST_COMPONENT_HOSTILE;
// U+FFFD in UTF-8, three bytes. The expected texts hold one for each byte that the host could not
// read as UTF-8, so two bad bytes in a row give two of them.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;
// Passed to the host as extra environment. The rows named "strict:" use it, while the other rows
// pass an empty list and so run without the strict checks.
const Environment kStrict = {{"EXTRUN_STRICT", "1"}};

// The whole reply to a function call, less "cls_id", which callers erase from the real reply
// first. `params` are the values after the call, so a method that writes to its parameters shows
// here: the row that sends "a", "b", "c" expects "a", "a", "a" back.
Message CallReply(int method, Message params, Message retVal) {
  return {{"hasRetVal", true}, {"metNumber", method},         {"params", std::move(params)},
          {"result", true},    {"retVal", std::move(retVal)}, {"type", 3}};
}

// Comparison is exact, so a procedure's reply must still carry "retVal", as an empty object and
// not as null or a missing member.
Message ProcedureReply(int method, Message params) {
  return {{"hasRetVal", false}, {"metNumber", method},         {"params", std::move(params)},
          {"result", true},     {"retVal", Message::object()}, {"type", 3}};
}

// The error message of a failed method call, without "cls_id".
Message CallError(const std::string& description) {
  // The 1 in "error_num" fits failed calls. The failed property read in the table expects 2, which
  // is why that row spells out its message.
  return {{"error_descr", description}, {"error_num", 1}, {"type", 11}};
}

// Keeps only the low byte of each UTF-16 unit, so it is right for ASCII names alone. The name must
// end with a zero unit, as the loop has no other end.
std::string Utf16Name(const char16_t* name) {
  std::string text;
  for (; *name != 0; ++name) text.push_back(static_cast<char>(*name));
  return text;
}

// One call of one method of a fresh object, and the one message it is answered with.
struct HostileCase {
  const char* name;
  const char16_t* className;
  // Variables set for this case's host on top of the usual ones; empty for none.
  Environment environment;
  Message request;
  // Written without "cls_id", because the test removes that member before it compares.
  Message reply;
};

// Each row gets a host of its own, so that a fault cannot spill into the next row. A row passes
// only if the answer matches in full, the object still describes itself as before, the host still
// counts one object, and the host then quits with status 0.
TEST(HostileComponentTest, EachFaultIsAnsweredAndTheHostServesOn) {
  // The tail of a message whose head gives the count, as in "The method has 1000000 parameters,
  // more than the most of 1999".
  const std::string tooMany = " parameters, more than the most of 1999";
  // Shared by the four rows with a missing zero. The head of each message names where the text was
  // found: a result, a parameter, a default asked for, or a property value.
  const std::string unterminated =
      " holds a narrow text with no terminating zero inside its block of 5 bytes: end the text "
      "with a zero inside its block from IMemoryManager::Allocate";
  // Each row gives the name, class, environment, request and expected reply, in that order. The
  // error texts are compared word for word, so a change to the host's wording must be made here
  // too.
  const HostileCase kCases[] = {
      {"a result copied from its parameter",
       aliasing::kName,
       {},
       Call(aliasing::kCopyParam, {"hello"}),
       CallReply(aliasing::kCopyParam, {"hello"}, "hello")},
      {"a result that refers to its parameter",
       aliasing::kName,
       {},
       Call(aliasing::kRefParam, {"hello"}),
       CallReply(aliasing::kRefParam, {"hello"}, Message::object())},
      {"parameters and result copied from one record",
       aliasing::kName,
       {},
       Call(aliasing::kCopyIntoOthers, {"a", "b", "c"}),
       CallReply(aliasing::kCopyIntoOthers, {"a", "a", "a"}, "a")},
      {"an exception whose text is not UTF-8",
       throwing::kName,
       {},
       Call(throwing::kThrow),
       CallError(std::string("bad ") + kReplacement + kReplacement + " text")},
      {"a narrow text that is not UTF-8",
       throwing::kName,
       {},
       Call(throwing::kNarrow),
       CallReply(throwing::kNarrow, Message::array(), std::string("a") + kReplacement + "z")},
      {"a method of a few parameters",
       many_params::kName,
       {},
       Call(many_params::kFew),
       CallReply(many_params::kFew, {5, 5}, 1)},
      {"a million parameters",
       many_params::kName,
       {},
       Call(many_params::kMillion),
       CallError("The method has 1000000" + tooMany)},
      {"ten million parameters",
       many_params::kName,
       {},
       Call(many_params::kTenMillion),
       CallError("The method has 10000000" + tooMany)},
      {"2^31 - 1 parameters",
       many_params::kName,
       {},
       Call(many_params::kMost),
       CallError("The method has 2147483647" + tooMany)},
      {"strict: a text in a static buffer", strict::kName, kStrict, Call(strict::kForeign),
       CallError("Strict mode: the result of Foreign holds a buffer that is not from the host's "
                 "allocator: hand the host buffers from IMemoryManager::Allocate")},
      {"strict: a parameter set to a static buffer", strict::kName, kStrict,
       Call(strict::kForeignParam, {"x"}),
       CallError("Strict mode: parameter 1 of ForeignParam holds a buffer that is not from the "
                 "host's allocator: hand the host buffers from IMemoryManager::Allocate")},
      {"strict: a count beyond the block", strict::kName, kStrict, Call(strict::kOvercount),
       CallError("Strict mode: the result of Overcount counts 1000 code units, more than its "
                 "block of 6 bytes holds: count only what the block from "
                 "IMemoryManager::Allocate holds")},
      {"strict: a narrow text without its zero", strict::kName, kStrict,
       Call(strict::kUnterminated),
       CallError("Strict mode: the result of Unterminated" + unterminated)},
      {"strict: a default without its zero", strict::kName, kStrict, Call(strict::kDefaulted),
       CallError("Strict mode: parameter 1 of Defaulted" + unterminated)},
      {"strict: a default asked for without its zero",
       strict::kName,
       kStrict,
       {{"type", 28}, {"metNumber", strict::kDefaulted}, {"paramPos", 0}},
       {{"error_descr", "Strict mode: the default of parameter 1 of Defaulted" + unterminated},
        {"error_num", 1},
        {"type", 11}}},
      {"strict: a property value without its zero",
       strict::kName,
       kStrict,
       {{"type", 8}, {"propNumber", strict::kUnterminatedProperty}},
       {{"error_descr", "Strict mode: the value of property Unterminated" + unterminated},
        {"error_num", 2},
        {"type", 11}}},
      {"strict: a pointer into a block", strict::kName, kStrict, Call(strict::kInside),
       CallError("Strict mode: the result of Inside holds a buffer that is not from the host's "
                 "allocator: hand the host buffers from IMemoryManager::Allocate")},
      {"strict: a sound text", strict::kName, kStrict, Call(strict::kWell),
       CallReply(strict::kWell, Message::array(), "fine")},
  };
  for (const HostileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    HostedObjectPlatform host(kHostile, 1, c.environment);
    peer::ObjectPeer object = host.Create(Utf16Name(c.className));
    ASSERT_TRUE(object.description);
    // Nothing may come before the reply on the object channel, since the next message read is
    // taken as the answer.
    std::optional<Message> reply = HostedObjectPlatform::Ask(object, c.request);
    ASSERT_TRUE(reply);
    reply->erase("cls_id");
    EXPECT_EQ(*reply, c.reply);
    // The object and the host serve on.
    const std::optional<Message> described = HostedObjectPlatform::Ask(object, {{"type", 4}});
    // Request 4 asks for the description again. Equality with the one sent at creation shows that
    // the fault left the object as it was and that no extra message was waiting on the channel.
    EXPECT_EQ(described, object.description);
    EXPECT_EQ(host.Count(), 1);
    // A host that the fault had damaged could still answer and then crash on its way out, which
    // would read "killed by signal ..." here.
    EXPECT_EQ(Describe(host.Platform().Quit()), "exited with status 0");
  }
}

// The parse error quotes the bytes it stopped at; the platform must still be able to read it.
TEST(HostileComponentTest, ParseErrorQuotingInvalidBytesIsSentAsValidText) {
  HostedObjectPlatform host(kHostile);
  peer::ObjectPeer object = host.Create("Aliasing");
  ASSERT_TRUE(object.description);
  // Valid UTF-8 whose parse stops inside the two bytes of the letter.
  ASSERT_TRUE(object.objectConn->WriteChunks("{\"type\": 2, \xC3\xA9}", 2));
  // After the comma a JSON object needs a quoted key, so the parser stops at 0xC3, the first byte
  // of the letter. A quote of the text read so far then ends in half a letter, which is not valid
  // UTF-8 on its own.
  const std::optional<Message> reply = object.objectConn->ReadMessage();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->at("type"), 11);
  const std::string description = reply->at("error_descr").get<std::string>();
  // Looks for the replacement character alone, because the words around it are the parser's and
  // may change.
  EXPECT_NE(description.find(kReplacement), std::string::npos) << description;
  EXPECT_EQ(HostedObjectPlatform::Ask(object, {{"type", 4}}), object.description);
}

TEST(HostileComponentTest, MethodsWithTooManyParametersAreDescribedWithoutDefaults) {
  HostedObjectPlatform host(kHostile);
  peer::ObjectPeer object = host.Create("ManyParams");
  ASSERT_TRUE(object.description);
  const Message& methods = object.description->at("AddnInfo").at("methods");
  ASSERT_EQ(methods.size(), 4u);
  for (std::size_t i = 0; i < methods.size(); ++i) {
    SCOPED_TRACE(i);
    // The description still gives the true count, up to 2147483647, even where it lists no
    // parameters.
    EXPECT_EQ(methods[i].at("nParams"), many_params::kCounts[i]);
    // Method 0 is the one within the limit and lists both its parameters. The others must come
    // with an empty list, or the host would have to build millions of entries.
    EXPECT_EQ(methods[i].at("params").size(), i == 0 ? 2u : 0u);
  }
  // Only the method within the limit was asked for its defaults.
  EXPECT_EQ(host.CountLogLines("QueryParamDefault"), 2u);
}

TEST(HostileComponentTest, ThreadOfAnEndedObjectFindsEveryCallBackFailed) {
  HostedObjectPlatform host(kHostile);
  peer::ObjectPeer object = host.Create("Late");
  ASSERT_TRUE(object.description);
  std::optional<Message> reply = HostedObjectPlatform::Ask(object, Call(late::kStartLate));
  ASSERT_TRUE(reply);
  reply->erase("cls_id");
  EXPECT_EQ(*reply, ProcedureReply(late::kStartLate, Message::array()));
  // Closing the object channel is what ends the object; no finish request is sent.
  object.objectConn.reset();
  ASSERT_TRUE(host.WaitForCount(0));
  // The count can reach 0 before the component's thread has made its calls, so the log line needs
  // a wait of its own.
  ASSERT_TRUE(host.WaitForLogLines("Late answers", 1));
  const std::vector<std::string> log = host.Log();
  // rfind with position 0 tests for a prefix. The line is found by its start and then compared
  // whole, so a wrong answer appears in the failure text.
  const auto answers = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("Late answers", 0) == 0;
  });
  ASSERT_NE(answers, log.end());
  // The failed calls give false, or 0 for the one that returns a number. The served calls in the
  // OffThread test below give true and 4 instead.
  EXPECT_EQ(*answers, "Late answers false false 0 false false false false");
  EXPECT_EQ(Describe(host.Platform().Quit()), "exited with status 0");
}

// A private directory for the traces of one host, removed afterwards.
class TraceDirectory {
 public:
  // A failure leaves `path` empty and does not throw, so each test must check the path before it
  // starts a host. mkdtemp writes the final name into the pattern, which is why the pattern is a
  // string that can be changed.
  TraceDirectory() {
    std::string pattern = "/tmp/extrun_hostile_traces.XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TraceDirectory() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  // A copy would remove the directory while the first owner still uses it.
  TraceDirectory(const TraceDirectory&) = delete;
  TraceDirectory& operator=(const TraceDirectory&) = delete;

  // Every line of every trace in the directory.
  std::vector<std::string> Lines() const {
    // Files come in no fixed order, so callers search or count lines and do not rely on positions.
    // Both callers read while the host is still running, after an answered request, and get what
    // has been written by then.
    std::vector<std::string> lines;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
      std::ifstream file(entry.path());
      for (std::string line; std::getline(file, line);) lines.push_back(line);
    }
    return lines;
  }

  std::string path;
};

// The answers a thread of the component gets from the object channel's call-backs: while a call
// that waits for the thread is under way they are served, the platform answering each in turn;
// once the call has returned they are failed, with nothing sent.
TEST(HostileComponentTest, CallBacksFromAComponentThreadAreServedOnlyDuringACall) {
  TraceDirectory traces;
  ASSERT_FALSE(traces.path.empty());
  // Declared after `traces` and so destroyed before it: the directory outlives the host that
  // writes there.
  HostedObjectPlatform host(kHostile, 1, {{"EXTRUN_TRACE_DIR", traces.path}});
  peer::ObjectPeer object = host.Create("OffThread");
  ASSERT_TRUE(object.description);
  // Written without waiting for a reply, because the messages in the table below arrive before the
  // reply to this call.
  ASSERT_TRUE(object.objectConn->WriteMessage(Call(off_thread::kCallFromThread)));
  // One message from the host and what the platform sends back. Null `params` mean that the
  // message must have no "params" member at all; an empty `answer` means that nothing is sent
  // back.
  struct Exchange {
    int type;
    Message params;
    std::optional<Message> answer;
  };
  // The order is that of the calls in the component's thread, and the test depends on it. Where
  // there is an answer, its type is the request's plus one, such as 62 and 63. The 4 sent as "len"
  // turns up again in the log line checked below.
  const Exchange exchanges[] = {
      {73, {"from a thread"}, std::nullopt},
      {62, {"name", Message::object()}, Message{{"type", 63}, {"result", true}, {"value", 5}}},
      {70, Message(), Message{{"type", 71}, {"result", true}, {"len", 4}}},
      {68, {3}, Message{{"type", 69}, {"result", true}}},
      {60, {1, "source", "description", 0}, Message{{"type", 61}, {"result", true}}},
      {75, {"alert"}, Message{{"type", 76}, {"result", true}}},
  };
  for (const Exchange& exchange : exchanges) {
    SCOPED_TRACE(exchange.type);
    std::optional<Message> message = object.objectConn->ReadMessage();
    ASSERT_TRUE(message);
    message->erase("cls_id");
    Message expected{{"type", exchange.type}};
    if (!exchange.params.is_null()) expected["params"] = exchange.params;
    EXPECT_EQ(*message, expected);
    if (exchange.answer) {
      ASSERT_TRUE(object.objectConn->WriteMessage(*exchange.answer));
    }
  }
  // The method's own reply comes only after the last exchange, so the thread's calls were all
  // served within the call.
  std::optional<Message> reply = object.objectConn->ReadMessage();
  ASSERT_TRUE(reply);
  reply->erase("cls_id");
  EXPECT_EQ(*reply, ProcedureReply(off_thread::kCallFromThread, Message::array()));
  EXPECT_EQ(host.CountLogLines("OffThread answers true true 4 true true true set"), 1u);

  reply = HostedObjectPlatform::Ask(object, Call(off_thread::kCallLater));
  ASSERT_TRUE(reply);
  // Waits until the late call has failed inside the component; checking the channel earlier could
  // pass merely because the thread had not run yet.
  ASSERT_TRUE(host.WaitForLogLines("OffThread later false", 1));
  EXPECT_TRUE(object.objectConn->ExpectNoFrame(host::end_to_end::kNoReplyWait));
  EXPECT_EQ(HostedObjectPlatform::Ask(object, {{"type", 4}}), object.description);

  // The host's own record: only the late one was refused.
  const std::vector<std::string> lines = traces.Lines();
  // These were called only while the method was running, so a stray line for any of them means
  // that a call was refused that should have been served.
  for (const char* name : {"ReadValue", "GetEventQueueDepth", "SetEventQueueDepth", "ReportError",
                           "ShowAlert", "DescribePlatform"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), peer::kStrayCallBackTrace + std::string(name)),
              lines.end());
  }
  // Exactly one: none would mean that the late call left no record, and two that a call was
  // refused during the method as well.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       peer::kStrayCallBackTrace + std::string("ShowStatusText")),
            1);
}

// Faults the platform never hears of, told in the object's trace: an extension name read only
// inside its block, and an exception that escaped a method, named with its type.
TEST(HostileComponentTest, TraceTellsOfFaultsThePlatformDoesNotSee) {
  const std::string unterminatedName =
      "Strict mode: the extension name has no terminating zero inside its block of 5 bytes: end "
      "the text with a zero inside its block from IMemoryManager::Allocate";
  const std::string escaped =
      std::string("an exception escaped Throw: std::runtime_error: ") + throwing::kThrownText;
  struct TraceCase {
    const char* name;
    const char16_t* className;
    // Empty where creating the object is enough to bring out the fault.
    std::optional<Message> request;
    std::string line;
  };
  const TraceCase kCases[] = {
      {"an extension name without its zero", strict_name::kName, std::nullopt, unterminatedName},
      {"an exception escaping a method", throwing::kName, Call(throwing::kThrow), escaped},
  };
  for (const TraceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TraceDirectory traces;
    ASSERT_FALSE(traces.path.empty());
    HostedObjectPlatform host(kHostile, 1,
                              {{"EXTRUN_STRICT", "1"}, {"EXTRUN_TRACE_DIR", traces.path}});
    peer::ObjectPeer object = host.Create(Utf16Name(c.className));
    ASSERT_TRUE(object.description);
    // The refused name is neither read nor released: the object has none.
    EXPECT_EQ(object.description->at("AddnInfo").at("registerExtension"), "");
    if (c.request) {
      ASSERT_TRUE(HostedObjectPlatform::Ask(object, *c.request));
    }
    EXPECT_EQ(HostedObjectPlatform::Ask(object, {{"type", 4}}), object.description);
    const std::vector<std::string> lines = traces.Lines();
    // Once, although the object is described twice, at creation and again by request 4: the name
    // is not checked anew for each description.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), 1);
    EXPECT_EQ(Describe(host.Platform().Quit()), "exited with status 0");
  }
}

// exit() in one object while the threads of others raise events without pause: the host ends
// with the component's status, every time.
TEST(HostileComponentTest, ExitWhileOthersPostEventsEndsWithItsStatus) {
  // Whether exit() meets a thread in the middle of an event is a matter of timing, so one good run
  // would prove little.
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    HostedObjectPlatform host(kHostile);
    // Holds the peers until the run ends. Dropping one would close its channels and end its
    // object, and its threads would no longer compete with exit().
    std::vector<peer::ObjectPeer> posters;
    for (int i = 0; i < 3; ++i) {
      posters.push_back(host.Create("Poster"));
      ASSERT_TRUE(posters.back().description);
      // Waits for the reply, so that posting has been started in each object before exit() is
      // called.
      ASSERT_TRUE(HostedObjectPlatform::Ask(posters.back(), Call(poster::kStartPosting)));
    }
    peer::ObjectPeer exiter = host.Create("Exiter");
    ASSERT_TRUE(exiter.description);
    // Not sent with Ask, because exit() does not return and no reply can be expected.
    ASSERT_TRUE(exiter.objectConn->WriteMessage(Call(exiter::kExit, {7})));
    EXPECT_EQ(Describe(host.Platform().Host().Wait(kEndDeadline)), "exited with status 7");
  }
}

// A platform that never reads the callback channel: the worker that raises the events is
// stuck in a write until the object ends, and ending it must not wait for that write.
TEST(HostileComponentTest, UnreadEventsDoNotHoldTheObjectsEnd) {
  struct Ending {
    const char* name;
    bool finish;
  };
  for (const Ending ending : {Ending{"finish request", true}, Ending{"channel closed", false}}) {
    SCOPED_TRACE(ending.name);
    HostedObjectPlatform host(kHostile);
    peer::ObjectPeer object = host.Create("Flood");
    ASSERT_TRUE(object.description);
    // The channel must be open for the events to pile up in it. Nothing below reads from it.
    ASSERT_TRUE(object.callbackConn);
    ASSERT_TRUE(HostedObjectPlatform::Ask(object, Call(flood::kStartFlood)));
    // Far more than the socket holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (ending.finish) {
      // Request 10 on an object channel asks the object to finish, and 12 confirms it. The
      // deadline turns a host that waits for the stuck write into a failed test instead of a hang.
      const std::optional<Message> reply =
          HostedObjectPlatform::Ask(object, {{"type", 10}}, kEndDeadline);
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->at("type"), 12);
    } else {
      // Closes the object channel only. The callback channel stays open and unread, so its closing
      // cannot be what frees the stuck worker.
      object.objectConn.reset();
      EXPECT_TRUE(host.WaitForCount(0, kEndDeadline));
    }
    EXPECT_TRUE(host.WaitForLogLines("Flood stopped", 1, kEndDeadline));
  }
}

// A listener of another user that binds the control channel's name first and never accepts:
// once its backlog is full, no connection attempt may wait for it. The host's entry runs with a
// give-up time shorter than its own 15 s, which the test of an object channel without a
// listener sees end to end.
TEST(HostileComponentTest, ListenerThatNeverAcceptsIsGivenUp) {
  constexpr uid_t kNobody = 65534;
  constexpr std::chrono::milliseconds kGiveUp(2000);
  const std::string channel = host::end_to_end::UniqueChannelName();
  const std::uint64_t id = peer::UniqueId();
  // Carries one byte from the child once it is listening. Without it the host could try to connect
  // before the name is bound, and the test would not reach the full backlog.
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t listener = ::fork();
  ASSERT_GE(listener, 0);
  if (listener == 0) {
    ::close(ready[0]);
    // Groups go first and the user last, because after setuid the process may no longer change its
    // groups. The step needs root; without it the child ends with 2 and the test fails at its last
    // line.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      _exit(2);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = peer::AbstractAddress(channel, id);
    // A backlog of 0 leaves next to no room for waiting connections, so it fills at once when
    // nothing accepts them.
    if (fd < 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), peer::kAddressLength) != 0 ||
        ::listen(fd, 0) != 0) {
      // _exit and not exit, so that the child does not run the test program's exit handlers or
      // flush buffers it copied from the parent. The statuses 2, 3 and 4 tell the failed steps
      // apart.
      _exit(3);
    }
    const char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) _exit(4);
    ::sleep(60);
    _exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  // A child that fails closes its end of the pipe, which also makes it readable, but read then
  // returns 0. That works only because the parent has closed its own copy of the write end.
  const bool listening = peer::WaitReadable(ready[0], peer::Clock::now() + peer::kDefaultTimeout) &&
                         ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  // A plain condition, since an assertion that returned here would skip the kill and waitpid below
  // and leave the child behind. The result is asserted last.
  if (listening) {
    host::end_to_end::ForkedHost host({channel, std::to_string(id)}, kGiveUp);
    // The 20 s are far above the 2 s give-up time, so a host stuck in a connect fails the test,
    // while the listener's 60 s sleep keeps the name bound throughout.
    EXPECT_EQ(Describe(host.Wait(std::chrono::seconds(20))), "exited with status 1");
  }
  ::kill(listener, SIGKILL);
  ::waitpid(listener, nullptr, 0);
  ASSERT_TRUE(listening);
}

}  // namespace
}  // namespace reliability
