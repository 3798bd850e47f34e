// The component's call-backs as the platform sees them: the built extrun, the platform peer and
// the classes "Callbacks" and "BindDepth" of the full test component, on real sockets. The peer
// reads each call-back message whole, answers it as the case says, and then reads the reply of
// the request that made it.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/full_component.h"
#include "host/testing/host_test_support.h"
#include "host/testing/hosted_object_fixture.h"
#include "peer/platform.h"
#include "values/cbor_codec.h"
#include "values/message.h"

namespace adapter {
namespace {

using host::end_to_end::HostedObjectPlatform;
using host::end_to_end::kNoReplyWait;
using values::Message;
namespace callbacks = testcomp::callbacks_class;

const std::string kFull = EXTRUN_TEST_COMPONENT_FULL;
const std::string kCallbacks = "Callbacks";
const std::string kBindDepth = "BindDepth";

// Every object of these tests is the first of its host.
constexpr std::uint64_t kObjectId = 1;

Message CallBack(int type) { return {{"cls_id", kObjectId}, {"type", type}}; }
Message CallBack(int type, Message params) {
  return {{"cls_id", kObjectId}, {"params", std::move(params)}, {"type", type}};
}
Message Event(Message params) { return CallBack(13, std::move(params)); }

// The platform's answer to a call-back: a message of `type` with "result" and `members`.
Message Answer(int type, Message result, Message members = Message::object()) {
  members["type"] = type;
  members["result"] = std::move(result);
  return members;
}

// An error message 11 for a request that failed while a method was called.
Message MethodError(const char* description) {
  return {{"cls_id", kObjectId}, {"error_descr", description}, {"error_num", 1}, {"type", 11}};
}

Message CallRequest(int method, Message params) {
  return {{"type", 2}, {"metNumber", method}, {"params", std::move(params)}};
}

// A frame body that is no CBOR item (0x1C is a reserved initial byte).
const values::Bytes kUndecodable = {0x1C};

// One call-back message the host must send next on the object channel, and what the platform
// does then: nothing (the host does not wait), answer with a message, answer with a frame that
// does not decode, or answer with a JSON text cut into three chunk frames.
struct CallBackStep {
  Message expected;
  std::optional<Message> answer = std::nullopt;
  bool undecodableAnswer = false;
  const char* chunkedAnswer = nullptr;
};

// Reads each expected call-back message in turn and answers it.
void PlayCallBacks(peer::Connection& objectConn, const std::vector<CallBackStep>& steps) {
  for (const CallBackStep& step : steps) {
    const std::optional<Message> message = objectConn.ReadMessage();
    ASSERT_TRUE(message) << "expected " << step.expected;
    EXPECT_EQ(*message, step.expected);
    if (step.answer) {
      ASSERT_TRUE(objectConn.WriteMessage(*step.answer));
    }
    if (step.undecodableAnswer) {
      ASSERT_TRUE(objectConn.WriteFrame(kUndecodable));
    }
    if (step.chunkedAnswer != nullptr) {
      ASSERT_TRUE(objectConn.WriteChunks(step.chunkedAnswer, 3));
    }
  }
}

bool IsProcedure(int method) {
  return method == callbacks::kClearEventQueue || method == callbacks::kClearStatusText;
}

// Reply 3 of a served call of the Callbacks class.
Message CallReply(int method, Message params, Message retVal) {
  return {{"cls_id", kObjectId},
          {"hasRetVal", !IsProcedure(method)},
          {"metNumber", method},
          {"params", std::move(params)},
          {"result", true},
          {"retVal", std::move(retVal)},
          {"type", 3}};
}

// A call of a Callbacks method: the call-backs it makes, the events it raises, and the reply
// (the params as the component left them, and its return value).
struct CallCase {
  const char* name;
  int method;
  Message params;
  std::vector<CallBackStep> callBacks;
  Message retVal;
  // The params of the reply when the component changed them.
  std::optional<Message> paramsAfter = std::nullopt;
  std::vector<Message> events = {};
};

// Each row's messages must come in exactly this order on the object channel: the call-backs, in
// the order the component made them and before the reply of the request that made them.
TEST(CallbacksEndToEndTest, EachCallBackSendsItsMessageAndTheComponentGetsTheAnswer) {
  using namespace callbacks;
  const Message none = Message::array();
  const std::vector<CallCase> cases = {
      {"ReportError: code 65535, scode 2^32 - 1 narrowed to -1",
       kReportError,
       {65535, "Source", "Description", 4294967295.0},
       {{CallBack(60, {65535, "Source", "Description", -1}), Answer(61, true)}},
       true},
      {"ReportError: scode 2^32 + 5 narrowed to 5, answered 0",
       kReportError,
       {0, "S", "T", 4294967301.0},
       {{CallBack(60, {0, "S", "T", 5}), Answer(61, 0)}},
       false},
      {"ReportError: null texts are empty, a negative scode stays",
       kReportError,
       {1, 2, 3, -7},
       {{CallBack(60, {1, "", "", -7}), Answer(61, 2)}},
       true},
      {"ReadValue: answered false, the value is read all the same",
       kReadValue,
       {"Key", "old", -1},
       {{CallBack(62, {"Key", Message::object()}), Answer(63, false, {{"value", 5}})}},
       false,
       Message{"Key", 5, 0}},
      {"ReadValue: answered true with a text",
       kReadValue,
       {"Key", "old", -1},
       {{CallBack(62, {"Key", Message::object()}), Answer(63, true, {{"value", "Grüße 😀"}})}},
       true,
       Message{"Key", "Grüße 😀", 0}},
      {"ReadValue: an undecodable answer is no reply, the value becomes empty",
       kReadValue,
       {"Key", "old", -1},
       {{CallBack(62, {"Key", Message::object()}), std::nullopt, true}},
       false,
       Message{"Key", Message::object(), 0}},
      {"WriteValue: a text, without waiting",
       kWriteValue,
       {"Key", "Grüße"},
       {{CallBack(64, {"Key", "Grüße"})}},
       true},
      {"WriteValue: a double", kWriteValue, {"Key", 2.5}, {{CallBack(64, {"Key", 2.5})}}, true},
      {"SetProfileName",
       kSetProfileName,
       {"Profile"},
       {{CallBack(66, {"Profile"}), Answer(67, true)}},
       true},
      {"SetEventQueueDepth(10) answered false",
       kSetEventQueueDepth,
       {10},
       {{CallBack(68, {10}), Answer(69, false)}},
       false},
      {"SetEventQueueDepth: all 64 bits of the depth",
       kSetEventQueueDepth,
       {1099511627776.0},
       {{CallBack(68, {1099511627776}), Answer(69, true)}},
       true},
      {"GetEventQueueDepth: result 1, len 7",
       kGetEventQueueDepth,
       none,
       {{CallBack(70), Answer(71, 1, {{"len", 7}})}},
       7},
      {"GetEventQueueDepth: len as the text 12",
       kGetEventQueueDepth,
       none,
       {{CallBack(70), Answer(71, true, {{"len", "12"}})}},
       12},
      {"GetEventQueueDepth: an answer cut into chunks",
       kGetEventQueueDepth,
       none,
       {{CallBack(70), std::nullopt, false, R"({"type": 71, "result": true, "len": 33})"}},
       33},
      {"GetEventQueueDepth: result false",
       kGetEventQueueDepth,
       none,
       {{CallBack(70), Answer(71, false, {{"len", 7}})}},
       0},
      {"GetEventQueueDepth: a floating len is cut",
       kGetEventQueueDepth,
       none,
       {{CallBack(70), Answer(71, true, {{"len", 9.75}})}},
       9},
      {"GetEventQueueDepth: a len beyond 32 bits",
       kGetEventQueueDepth,
       none,
       {{CallBack(70), Answer(71, true, {{"len", 1099511627776}})}},
       1099511627776.0},
      {"PostEvent",
       kPostEvent,
       {"Src", "Msg", "Data"},
       {},
       true,
       std::nullopt,
       {Event({"Src", "Msg", "Data"})}},
      {"PostEvent: a null data pointer",
       kPostEvent,
       {"Src", "Msg", 0},
       {},
       true,
       std::nullopt,
       {Event({"Src", "Msg", ""})}},
      {"ClearEventQueue", kClearEventQueue, none, {{CallBack(72)}}, Message::object()},
      {"ShowStatusText", kShowStatusText, {"Working"}, {{CallBack(73, {"Working"})}}, true},
      {"ClearStatusText", kClearStatusText, none, {{CallBack(74)}}, Message::object()},
      {"ShowAlert answered true",
       kShowAlert,
       {"Alert"},
       {{CallBack(75, {"Alert"}), Answer(76, true)}},
       true},
      {"ShowAlert answered 0",
       kShowAlert,
       {"Alert"},
       {{CallBack(75, {"Alert"}), Answer(76, 0)}},
       false},
      {"ShowAlert: an undecodable answer is no reply",
       kShowAlert,
       {"Alert"},
       {{CallBack(75, {"Alert"}), std::nullopt, true}},
       false},
      {"AskConfirmation answered true sets the answer",
       kAskConfirmation,
       {"Sure?", 0},
       {{CallBack(77, {"Sure?"}), Answer(78, true)}},
       true,
       Message{"Sure?", true}},
      {"AskConfirmation answered 0 leaves the answer",
       kAskConfirmation,
       {"Sure?", 0},
       {{CallBack(77, {"Sure?"}), Answer(78, 0)}},
       false,
       Message{"Sure?", -1}},
      {"LookupInterface 0", kLookupInterface, {0}, {}, true},
      {"LookupInterface 1", kLookupInterface, {1}, {}, true},
      {"LookupInterface 2", kLookupInterface, {2}, {}, true},
      {"LookupInterface 3 is null", kLookupInterface, {3}, {}, false},
      {"LookupInterface -1 is null", kLookupInterface, {-1}, {}, false},
      {"DescribePlatform", kDescribePlatform, none, {}, "1.0.0||1"},
      {"QueryAttachKind", kQueryAttachKind, none, {}, 0},
      {"two call-backs of one call, in the order made",
       kAlertThenStatus,
       {"Hi"},
       {{CallBack(75, {"Hi"}), Answer(76, true)}, {CallBack(73, {"Hi"})}},
       "true|true"},
  };

  HostedObjectPlatform host(kFull);
  peer::ObjectPeer object = host.Create(kCallbacks);
  ASSERT_TRUE(object.description);
  ASSERT_TRUE(object.callbackConn);
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(object.objectConn->WriteMessage(CallRequest(c.method, c.params)));
    PlayCallBacks(*object.objectConn, c.callBacks);
    EXPECT_EQ(object.objectConn->ReadMessage(),
              CallReply(c.method, c.paramsAfter.value_or(c.params), c.retVal));
    for (const Message& event : c.events) {
      EXPECT_EQ(object.callbackConn->ReadMessage(), event);
    }
  }
  EXPECT_TRUE(object.objectConn->ExpectNoFrame(kNoReplyWait));
  EXPECT_TRUE(object.callbackConn->ExpectNoFrame(kNoReplyWait));
}

// A call whose call-back fails on the host side, and the last line the component logged for it.
struct FailureCase {
  const char* name;
  int method;
  Message params;
  std::vector<CallBackStep> callBacks;
  const char* errorDescription;
  const char* componentSaw;
};

// The failure stops at the component: the component sees a failed call-back and returns, and
// only then does the request fail, with the error message 11 in place of its reply. The object
// serves the next request as usual.
TEST(CallbacksEndToEndTest, MalformedAnswersFailTheRequestAfterTheComponentReturned) {
  using namespace callbacks;
  const std::vector<FailureCase> cases = {
      {"result missing",
       kShowAlert,
       {"A"},
       {{CallBack(75, {"A"}), Message{{"type", 76}}}},
       "Key 'result' not found",
       "ShowAlert -> false"},
      {"result 1.5",
       kShowAlert,
       {"A"},
       {{CallBack(75, {"A"}), Answer(76, 1.5)}},
       "Not a bool",
       "ShowAlert -> false"},
      {"result a text",
       kSetProfileName,
       {"P"},
       {{CallBack(66, {"P"}), Answer(67, "true")}},
       "Not a bool",
       "SetProfileName -> false"},
      {"result null",
       kReportError,
       {1, "S", "T", 0},
       {{CallBack(60, {1, "S", "T", 0}), Answer(61, nullptr)}},
       "Not a bool",
       "ReportError -> false"},
      {"result an array, the answer record untouched",
       kAskConfirmation,
       {"Sure?", 0},
       {{CallBack(77, {"Sure?"}), Answer(78, {true})}},
       "Not a bool",
       "AskConfirmation -> false int:-1"},
      {"depth answered 1.5",
       kSetEventQueueDepth,
       {3},
       {{CallBack(68, {3}), Answer(69, 1.5)}},
       "Not a bool",
       "SetEventQueueDepth -> false"},
      {"an answer that is not an object",
       kShowAlert,
       {"A"},
       {{CallBack(75, {"A"}), Message(5)}},
       "Not an object",
       "ShowAlert -> false"},
      {"a request in place of the answer is consumed as the answer",
       kShowAlert,
       {"A"},
       {{CallBack(75, {"A"}), Message{{"type", 4}}}},
       "Key 'result' not found",
       "ShowAlert -> false"},
      {"an answer without type",
       kShowAlert,
       {"A"},
       {{CallBack(75, {"A"}), Message{{"result", true}}}},
       "Key 'type' not found",
       "ShowAlert -> false"},
      {"value missing",
       kReadValue,
       {"Key", "old", -1},
       {{CallBack(62, {"Key", Message::object()}), Answer(63, true)}},
       "Key 'value' not found",
       "ReadValue -> false text:untouched error 0"},
      {"a value that does not convert",
       kReadValue,
       {"Key", "old", -1},
       {{CallBack(62, {"Key", Message::object()}),
         Answer(63, true, {{"value", {{"date", {{"year", "soon"}}}}}})}},
       "Not an integer",
       "ReadValue -> false text:untouched error 0"},
      {"len missing",
       kGetEventQueueDepth,
       Message::array(),
       {{CallBack(70), Answer(71, true)}},
       "Key 'len' not found",
       "GetEventQueueDepth -> 0"},
      {"len not an integer",
       kGetEventQueueDepth,
       Message::array(),
       {{CallBack(70), Answer(71, true, {{"len", "twelve"}})}},
       "Not an integer",
       "GetEventQueueDepth -> 0"},
      {"later call-backs of the call fail without the channel",
       kAlertThenStatus,
       {"Hi"},
       {{CallBack(75, {"Hi"}), Answer(76, 1.5)}},
       "Not a bool",
       "AlertThenStatus -> false|false"},
      {"a text of the component that is not UTF-16",
       kInvalidText,
       Message::array(),
       {},
       "Invalid UTF-16",
       "InvalidText -> false"},
      {"an event text of the component that is not UTF-16, posted inside the call",
       kInvalidText,
       {1},
       {},
       "Invalid UTF-16",
       "InvalidText -> false"},
  };
  const Message served = CallRequest(kShowAlert, {"again"});

  HostedObjectPlatform host(kFull);
  peer::ObjectPeer object = host.Create(kCallbacks);
  ASSERT_TRUE(object.description);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(object.objectConn->WriteMessage(CallRequest(c.method, c.params)));
    PlayCallBacks(*object.objectConn, c.callBacks);
    EXPECT_EQ(object.objectConn->ReadMessage(), MethodError(c.errorDescription));
    const std::vector<std::string> log = host.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.componentSaw);

    ASSERT_TRUE(object.objectConn->WriteMessage(served));
    PlayCallBacks(*object.objectConn, {{CallBack(75, {"again"}), Answer(76, true)}});
    EXPECT_EQ(object.objectConn->ReadMessage(), CallReply(kShowAlert, {"again"}, true));
  }
  EXPECT_TRUE(object.objectConn->ExpectNoFrame(kNoReplyWait));
  EXPECT_TRUE(host.Platform().Host().Wait(peer::Duration::zero()).timedOut);
  EXPECT_EQ(host.Count(), 1);
}

// The platform ends the object while a call-back waits for its answer: the call-back answers
// false, the object ends and the host goes on.
TEST(CallbacksEndToEndTest, ObjectChannelClosedWhileACallBackWaits) {
  HostedObjectPlatform host(kFull);
  {
    peer::ObjectPeer object = host.Create(kCallbacks);
    ASSERT_TRUE(object.description);
    ASSERT_TRUE(object.objectConn->WriteMessage(CallRequest(callbacks::kShowAlert, {"A"})));
    EXPECT_EQ(object.objectConn->ReadMessage(), CallBack(75, {"A"}));
    object.objectConn->Close();
    EXPECT_TRUE(host.WaitForCount(0));
  }
  EXPECT_TRUE(host.WaitForLogLines("ShowAlert -> false", 1));
  EXPECT_TRUE(host.Platform().Host().Wait(peer::Duration::zero()).timedOut);

  peer::ObjectPeer next = host.Create(kCallbacks);
  ASSERT_TRUE(next.description);
  Message served = CallReply(callbacks::kQueryAttachKind, Message::array(), 0);
  served["cls_id"] = 2;
  EXPECT_EQ(
      HostedObjectPlatform::Ask(next, CallRequest(callbacks::kQueryAttachKind, Message::array())),
      served);
}

// The depth that the component sets while it is being bound is the described depth, even when
// the platform answers false; depths set later do not change the description.
TEST(CallbacksEndToEndTest, DepthSetWhileBindingIsDescribedWhateverTheAnswer) {
  HostedObjectPlatform host(kFull);
  peer::CreateOptions options;
  options.awaitDescription = false;
  peer::ObjectPeer object = host.Create(kBindDepth, options);
  ASSERT_TRUE(object.objectConn);
  PlayCallBacks(*object.objectConn,
                {{CallBack(68, {testcomp::bind_depth_class::kDepth}), Answer(69, false)}});
  const std::optional<Message> description = object.objectConn->ReadMessage();
  ASSERT_TRUE(description);
  EXPECT_EQ((*description).at("type"), 5);
  EXPECT_EQ((*description).at("AddnInfo").at("buf_dept"), testcomp::bind_depth_class::kDepth);
  EXPECT_TRUE(host.WaitForLogLines("SetEventQueueDepth 25 -> false", 1));

  ASSERT_TRUE(object.objectConn->WriteMessage(CallRequest(callbacks::kSetEventQueueDepth, {10})));
  PlayCallBacks(*object.objectConn, {{CallBack(68, {10}), Answer(69, true)}});
  EXPECT_EQ(object.objectConn->ReadMessage(),
            CallReply(callbacks::kSetEventQueueDepth, {10}, true));
  EXPECT_EQ(HostedObjectPlatform::Ask(object, {{"type", 4}}), description);
}

// A malformed answer while the component is being bound fails the attachment; the host lives on.
TEST(CallbacksEndToEndTest, MalformedAnswerWhileBindingFailsTheAttachment) {
  HostedObjectPlatform host(kFull);
  peer::CreateOptions options;
  options.awaitDescription = false;
  {
    peer::ObjectPeer object = host.Create(kBindDepth, options);
    ASSERT_TRUE(object.objectConn);
    PlayCallBacks(*object.objectConn,
                  {{CallBack(68, {testcomp::bind_depth_class::kDepth}), Answer(69, "yes")}});
    EXPECT_EQ(object.objectConn->ReadMessage(), Message({{"retVal", false}, {"type", 5}}));
    EXPECT_TRUE(host.WaitForCount(0));
  }
  EXPECT_TRUE(host.WaitForLogLines("SetEventQueueDepth 25 -> false", 1));
  // The component object that did exist is ended with the object.
  EXPECT_TRUE(host.WaitForLogLines("DestroyObject", 1));
  peer::ObjectPeer next = host.Create(kCallbacks);
  ASSERT_TRUE(next.description);
  EXPECT_EQ((*next.description).at("type"), 5);
}

// Application type 3 has no callback channel: an event is answered true and goes nowhere.
TEST(CallbacksEndToEndTest, PostEventWithoutACallbackChannelAnswersTrueAndSendsNothing) {
  HostedObjectPlatform host(kFull, /*appType=*/3);
  peer::ObjectPeer object = host.Create(kCallbacks);
  ASSERT_TRUE(object.description);
  EXPECT_FALSE(object.callbackConn);
  const Message params = {"Src", "Msg", "Data"};
  EXPECT_EQ(HostedObjectPlatform::Ask(object, CallRequest(callbacks::kPostEvent, params)),
            CallReply(callbacks::kPostEvent, params, true));
  EXPECT_TRUE(object.objectConn->ExpectNoFrame(kNoReplyWait));
  EXPECT_FALSE(object.callbackListener.Accept(peer::Duration::zero()));
}

// Call-backs that a component makes from Shutdown and DestroyObject belong to the finish request
// as those of a method call belong to that call: they go out as usual, and one that fails fails
// the request, which is then answered with the error message. The object ends either way.
TEST(CallbacksEndToEndTest, CallBacksOfShutdownAndDestroyObjectBelongToTheFinishRequest) {
  struct Row {
    const char* name;
    int kind;  // see callbacks::kAtEnd
    std::vector<CallBackStep> callBacks;
    std::optional<Message> event;
    bool fails;
    const char* logged;
  };
  const Row rows[] = {
      {"status text in Shutdown",
       1,
       {{CallBack(73, {"Bye"})}},
       std::nullopt,
       false,
       "Shutdown ShowStatusText -> true"},
      {"status text that is not UTF-16 in Shutdown",
       2,
       {},
       std::nullopt,
       true,
       "Shutdown ShowStatusText -> false"},
      {"event in Shutdown",
       3,
       {},
       Event({"AtEnd", "Bye", ""}),
       false,
       "Shutdown PostEvent -> true"},
      {"event text that is not UTF-16 in Shutdown",
       4,
       {},
       std::nullopt,
       true,
       "Shutdown PostEvent -> false"},
      {"status text in DestroyObject",
       11,
       {{CallBack(73, {"Bye"})}},
       std::nullopt,
       false,
       "DestroyObject ShowStatusText -> true"},
      {"status text that is not UTF-16 in DestroyObject",
       12,
       {},
       std::nullopt,
       true,
       "DestroyObject ShowStatusText -> false"},
      {"event in DestroyObject",
       13,
       {},
       Event({"AtEnd", "Bye", ""}),
       false,
       "DestroyObject PostEvent -> true"},
      {"event text that is not UTF-16 in DestroyObject",
       14,
       {},
       std::nullopt,
       true,
       "DestroyObject PostEvent -> false"},
  };
  const Message finished = {{"cls_id", kObjectId}, {"retVal", Message::object()}, {"type", 12}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HostedObjectPlatform host(kFull);
    peer::ObjectPeer object = host.Create(kCallbacks);
    ASSERT_TRUE(object.callbackConn);
    ASSERT_EQ(HostedObjectPlatform::Ask(object, CallRequest(callbacks::kAtEnd, {row.kind})),
              CallReply(callbacks::kAtEnd, {row.kind}, true));
    ASSERT_TRUE(object.objectConn->WriteMessage({{"type", 10}}));
    PlayCallBacks(*object.objectConn, row.callBacks);
    EXPECT_EQ(object.objectConn->ReadMessage(),
              row.fails ? MethodError("Invalid UTF-16") : finished);
    if (row.event) {
      EXPECT_EQ(object.callbackConn->ReadMessage(), *row.event);
    }
    EXPECT_TRUE(object.callbackConn->WaitClosed());
    EXPECT_TRUE(host.WaitForLogLines(row.logged, 1));
    object.objectConn->Close();
    EXPECT_TRUE(host.WaitForCount(0));
  }
}

// The platform description is the one of the latest init, read anew on every call: empty and 0
// for an object created before any init.
TEST(CallbacksEndToEndTest, DescribePlatformFollowsTheInitMessages) {
  // Ends the host first (declared after), then removes the trace files it may have written.
  struct TraceFiles {
    pid_t pid = -1;
    ~TraceFiles() {
      if (pid > 0) host::end_to_end::RemoveTraceFilesOf(pid);
    }
  } traceFiles;
  peer::Platform platform;
  traceFiles.pid = platform.Host().Pid();

  // Without an init message the library comes from the set-library-path message.
  ASSERT_TRUE(platform.Control().WriteMessage({{"type", 33}, {"path", kFull}}));
  ASSERT_EQ(platform.Control().ReadMessage(), Message({{"retVal", true}, {"type", 34}}));
  peer::ObjectPeer early = platform.CreateObject(kCallbacks);
  ASSERT_TRUE(early.description);
  auto described = [](peer::ObjectPeer& object) -> Message {
    const std::optional<Message> reply = HostedObjectPlatform::Ask(
        object, CallRequest(callbacks::kDescribePlatform, Message::array()));
    return reply ? reply->value("retVal", Message()) : Message();
  };
  EXPECT_EQ(described(early), "||0");

  const Message initialised = {{"result", true}, {"type", 1}};
  ASSERT_EQ(platform.Init(kFull, 1, "8.3.1"), initialised);
  EXPECT_EQ(described(early), "8.3.1||1");
  ASSERT_EQ(platform.Init(kFull, 2, "9.0 β"), initialised);
  EXPECT_EQ(described(early), "9.0 β||2");
  peer::ObjectPeer later = platform.CreateObject(kCallbacks);
  ASSERT_TRUE(later.description);
  EXPECT_EQ(described(later), "9.0 β||2");
}

// The event that thread `thread` of the Callbacks class raises as its event `number`.
Message ThreadEvent(int thread, int number) {
  return Event({"Thread" + std::to_string(thread), "Event" + std::to_string(number),
                std::to_string(thread) + ":" + std::to_string(number)});
}

// Reads the `threads` * `eventsEach` events of StartEventThreads from the callback channel and
// checks that each frame holds one whole event of some thread, the next one that thread raised.
// Answers how many passed before the first that did not.
int ReadThreadEvents(peer::Connection& callbackConn, int threads, int eventsEach) {
  std::vector<int> next(threads, 0);
  for (int received = 0; received < threads * eventsEach; ++received) {
    const std::optional<values::Bytes> body = callbackConn.ReadFrame();
    if (!body) {
      ADD_FAILURE() << "no frame after " << received << " events";
      return received;
    }
    Message event;
    try {
      event = values::DecodeCbor(body->data(), body->size());
    } catch (const values::conversion_error& error) {
      ADD_FAILURE() << "frame " << received << ": " << error.what();
      return received;
    }
    int thread = 0;
    while (thread < threads && event != ThreadEvent(thread, next[thread])) ++thread;
    if (thread == threads) {
      ADD_FAILURE() << "frame " << received << " is no thread's next event: " << event;
      return received;
    }
    ++next[thread];
  }
  return threads * eventsEach;
}

// Events raised by many component threads while the object serves calls (some of which make
// call-backs of their own on the object channel): every event arrives as one whole frame, in
// the order its thread raised it, and nothing is lost or doubled.
TEST(CallbacksEndToEndTest, EventsFromManyThreadsArriveWholeWhileCallsAreServed) {
  constexpr int kThreads = 8;
  constexpr int kEventsEach = 1000;
  constexpr int kConcurrentCalls = 100;
  HostedObjectPlatform host(kFull);
  peer::ObjectPeer object = host.Create(kCallbacks);
  ASSERT_TRUE(object.description);
  ASSERT_TRUE(object.callbackConn);

  const Message start = {kThreads, kEventsEach};
  EXPECT_EQ(HostedObjectPlatform::Ask(object, CallRequest(callbacks::kStartEventThreads, start)),
            CallReply(callbacks::kStartEventThreads, start, true));
  // The callback channel is read only after these calls, so the threads are still posting (or
  // blocked on a full channel) while they are served.
  for (int i = 0; i < kConcurrentCalls; ++i) {
    SCOPED_TRACE(i);
    const Message text = {"status " + std::to_string(i)};
    ASSERT_TRUE(object.objectConn->WriteMessage(CallRequest(callbacks::kShowStatusText, text)));
    PlayCallBacks(*object.objectConn, {{CallBack(73, text)}});
    ASSERT_EQ(object.objectConn->ReadMessage(), CallReply(callbacks::kShowStatusText, text, true));
    ASSERT_EQ(HostedObjectPlatform::Ask(object,
                                        CallRequest(callbacks::kQueryAttachKind, Message::array())),
              CallReply(callbacks::kQueryAttachKind, Message::array(), 0));
  }

  EXPECT_EQ(ReadThreadEvents(*object.callbackConn, kThreads, kEventsEach), kThreads * kEventsEach);
  EXPECT_EQ(HostedObjectPlatform::Ask(object,
                                      CallRequest(callbacks::kJoinEventThreads, Message::array())),
            CallReply(callbacks::kJoinEventThreads, Message::array(), kThreads * kEventsEach));
  EXPECT_TRUE(object.callbackConn->ExpectNoFrame(kNoReplyWait));
}

// The finish request ends the component (whose shutdown waits for its posting threads) before
// it drops the callback channel: no event is lost, and the channel closes after the last one.
TEST(CallbacksEndToEndTest, FinishDropsTheCallbackChannelAfterTheLastEvent) {
  constexpr int kThreads = 4;
  constexpr int kEventsEach = 1000;
  HostedObjectPlatform host(kFull);
  peer::ObjectPeer object = host.Create(kCallbacks);
  ASSERT_TRUE(object.description);
  ASSERT_TRUE(object.callbackConn);

  const Message start = {kThreads, kEventsEach};
  ASSERT_EQ(HostedObjectPlatform::Ask(object, CallRequest(callbacks::kStartEventThreads, start)),
            CallReply(callbacks::kStartEventThreads, start, true));
  // Read on a thread of its own: the threads may be blocked on a full channel, and the finish
  // waits for them.
  std::future<int> events = std::async(std::launch::async, [&] {
    return ReadThreadEvents(*object.callbackConn, kThreads, kEventsEach);
  });
  EXPECT_EQ(HostedObjectPlatform::Ask(object, {{"type", 10}}),
            Message({{"cls_id", kObjectId}, {"retVal", Message::object()}, {"type", 12}}));
  EXPECT_EQ(events.get(), kThreads * kEventsEach);
  EXPECT_TRUE(object.callbackConn->WaitClosed());
  EXPECT_EQ(host.CountLogLines("Shutdown"), 1u);
}

// Helper threads that the component starts inside a call and waits for: each of their
// call-backs reaches the platform whole, one at a time (the next comes only once the last was
// answered), in the order its thread made them, and each thread gets the answer to its own.
TEST(CallbacksEndToEndTest, HelperThreadsCallBackDuringACallOneExchangeAtATime) {
  constexpr int kThreads = 4;
  constexpr int kAlertsEach = 25;
  // The first exchanges are watched for a message that comes before the answer.
  constexpr int kWatched = 4;
  constexpr peer::Duration kWatch = std::chrono::milliseconds(50);
  HostedObjectPlatform host(kFull);
  peer::ObjectPeer object = host.Create(kCallbacks);
  ASSERT_TRUE(object.description);

  const Message params = {kThreads, kAlertsEach};
  ASSERT_TRUE(object.objectConn->WriteMessage(CallRequest(callbacks::kHelperAlerts, params)));
  std::vector<int> next(kThreads, 0);
  for (int received = 0; received < kThreads * kAlertsEach; ++received) {
    SCOPED_TRACE("call-back " + std::to_string(received));
    const std::optional<Message> message = object.objectConn->ReadMessage();
    ASSERT_TRUE(message);
    ASSERT_EQ(values::Member(*message, "type"), 75) << *message;
    const std::string text = values::ToText(values::Member(*message, "params")[0]);
    const int thread = std::stoi(text.substr(0, text.find(':')));
    ASSERT_TRUE(thread >= 0 && thread < kThreads) << text;
    EXPECT_EQ(*message,
              CallBack(75, {std::to_string(thread) + ":" + std::to_string(next[thread])}));
    if (received < kWatched) {
      EXPECT_TRUE(object.objectConn->ExpectNoFrame(kWatch)) << "a message before the answer";
    }
    ASSERT_TRUE(object.objectConn->WriteMessage(Answer(76, (thread + next[thread]) % 2 == 0)));
    ++next[thread];
  }
  std::string answers;
  for (int thread = 0; thread < kThreads; ++thread) {
    if (thread > 0) answers += "|";
    for (int alert = 0; alert < kAlertsEach; ++alert) answers += (thread + alert) % 2 ? "f" : "t";
  }
  EXPECT_EQ(object.objectConn->ReadMessage(), CallReply(callbacks::kHelperAlerts, params, answers));
}

// A thread that calls back once the call that started it has returned races the object
// thread's own reads: it is answered as failed and nothing is sent.
TEST(CallbacksEndToEndTest, CallBackAfterTheCallReturnedIsRefusedAndSendsNothing) {
  constexpr int kDelayMs = 100;
  HostedObjectPlatform host(kFull);
  peer::ObjectPeer object = host.Create(kCallbacks);
  ASSERT_TRUE(object.description);

  EXPECT_EQ(HostedObjectPlatform::Ask(object, CallRequest(callbacks::kLateStatus, {kDelayMs})),
            CallReply(callbacks::kLateStatus, {kDelayMs}, true));
  ASSERT_TRUE(host.WaitForLogLines("LateStatus ShowStatusText -> false", 1));
  EXPECT_TRUE(object.objectConn->ExpectNoFrame(kNoReplyWait));
  EXPECT_EQ(HostedObjectPlatform::Ask(object,
                                      CallRequest(callbacks::kJoinEventThreads, Message::array())),
            CallReply(callbacks::kJoinEventThreads, Message::array(), 0));
}

}  // namespace
}  // namespace adapter
