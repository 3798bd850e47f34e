// The session facade against a real host and the test component's call-backs: every call-back
// reaches the handler, only those that take an answer are answered, and the channel stays in
// step.
#include "peer/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "peer/protocol.h"

namespace peer {
namespace {

using values::Message;

TEST(ClassNamesTest, CutsTheListAtBars) {
  // The list has five parts between and around its bars, two of them empty: one between the
  // doubled bars, one behind the last bar. Three names remain, in their order.
  EXPECT_EQ(ClassNames({{"classes_name", "Main|Callbacks||BindDepth|"}}),
            (std::vector<std::string>{"Main", "Callbacks", "BindDepth"}));
  // An empty text and a reply without the member both give an empty list, so a caller can loop
  // over the result without a check.
  EXPECT_TRUE(ClassNames({{"classes_name", ""}}).empty());
  EXPECT_TRUE(ClassNames({{"type", 38}}).empty());
}

TEST(DefaultAnswerTest, AgreesWithTheMembersEachCallBackNeeds) {
  // The answer's type is the call-back's plus one, here 77 + 1 = 78. Whole messages are compared,
  // so a surplus member fails as much as a missing one.
  EXPECT_EQ(DefaultAnswer({{"type", kAskConfirmationType}}),
            (Message{{"type", 78}, {"result", true}}));
  EXPECT_EQ(DefaultAnswer({{"type", kReadValueType}}),
            (Message{{"type", 63}, {"result", true}, {"value", Message::object()}}));
  EXPECT_EQ(DefaultAnswer({{"type", kGetEventQueueDepthType}}),
            (Message{{"type", 71}, {"result", true}, {"len", 0}}));
  // These four lie inside the call-back range and yet take no answer, so the two questions must
  // give different results for them.
  for (std::int64_t type : {64, 72, 73, 74}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(IsCallbackType(type));
    EXPECT_FALSE(CallbackTakesAnswer(type));
  }
  // A method reply has type 3, below the range that starts at 60. Taken for a call-back, it would
  // never end the wait for a reply.
  EXPECT_FALSE(IsCallbackType(kCallMethodReplyType));
}

class SessionTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can count on a loaded
  // component that offers the class Callbacks.
  void SetUp() override {
    std::optional<Message> init = platform.Init(EXTRUN_TEST_COMPONENT_FULL);
    ASSERT_TRUE(init.has_value());
    std::optional<Message> classes = platform.ListClasses();
    ASSERT_TRUE(classes.has_value());
    const std::vector<std::string> names = ClassNames(*classes);
    ASSERT_NE(std::find(names.begin(), names.end(), "Callbacks"), names.end()) << classes->dump();
  }

  // Seen by the handler, in order.
  std::vector<Message> seen;
  // Each call-back is recorded before its type is looked at, so those without an answer show up in
  // the record too. The answers differ from DefaultAnswer on purpose of the checks: 42 instead of
  // {}, false instead of true, 7 instead of 0. A result can thus be traced to this handler.
  CallbackHandler handler = [this](const Message& callback) -> std::optional<Message> {
    seen.push_back(callback);
    const std::int64_t type = callback["type"].get<std::int64_t>();
    if (type == kReadValueType) return Message{{"type", 63}, {"result", true}, {"value", 42}};
    if (type == kAskConfirmationType) return Message{{"type", 78}, {"result", false}};
    if (type == kGetEventQueueDepthType) return Message{{"type", 71}, {"result", true}, {"len", 7}};
    // For an alert (75) this leads to the default answer, which is true; for a type that takes no
    // answer nothing is sent.
    return std::nullopt;
  };
  Platform platform;
};

TEST_F(SessionTest, AnswersExactlyTheCallBacksThatTakeAnAnswer) {
  // Call-backs made while the object is bound already reach the handler, so the record may not be
  // empty after this line; each case below clears it first.
  HostedObject object(platform, "Callbacks", handler);
  EXPECT_EQ(object.Description()["AddnInfo"]["registerExtension"], "FullCallbacks");
  // Two names of one method, one of them in lower case, must give the same number.
  EXPECT_EQ(object.MethodNumber("cbshowstatustext"), object.MethodNumber("ShowStatusText"));
  EXPECT_EQ(object.MethodNumber("NoSuchMethod"), -1);

  struct Case {
    const char* method;
    Message params;
    std::vector<std::int64_t> callbacks;
    Message retVal;
  };
  // The rows run on one object, one after the other, so an answer sent by mistake to 73, 64, 72 or
  // 74 would put a later row out of step. The last row has both kinds in one call: 75 is answered,
  // 73 is not, and the reply must still follow.
  const Case cases[] = {
      {"ShowStatusText", Message::array({"busy"}), {73}, true},
      {"WriteValue", Message::array({"key", 5}), {64}, true},
      {"ClearEventQueue", Message::array(), {72}, Message::object()},
      {"ClearStatusText", Message::array(), {74}, Message::object()},
      {"ShowAlert", Message::array({"note"}), {75}, true},
      {"AskConfirmation", Message::array({"Sure?", 0}), {77}, false},
      {"GetEventQueueDepth", Message::array(), {70}, 7},
      {"AlertThenStatus", Message::array({"both"}), {75, 73}, "true|true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    seen.clear();
    const std::int32_t number = object.MethodNumber(c.method);
    ASSERT_GE(number, 0);
    const Message reply = object.Call(number, c.params);
    EXPECT_EQ(reply["type"], kCallMethodReplyType) << reply.dump();
    EXPECT_EQ(reply["result"], true) << reply.dump();
    EXPECT_EQ(reply["retVal"], c.retVal) << reply.dump();
    std::vector<std::int64_t> types;
    for (const Message& callback : seen) types.push_back(callback["type"].get<std::int64_t>());
    // Comparing the whole lists checks number and order: AlertThenStatus must give 75 and then 73.
    EXPECT_EQ(types, c.callbacks);
  }

  // The value the handler read out arrives in the parameter the component passed for it.
  seen.clear();
  const Message read =
      object.Call(object.MethodNumber("ReadValue"), Message::array({"key", {}, 0}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["params"][0], "key");
  // The 42 comes from the handler's answer to the read; it returns in the second parameter, not in
  // the return value.
  EXPECT_EQ(read["params"][1], 42) << read.dump();
}

TEST_F(SessionTest, ReadsEventsAndPropertiesAndEndsTheObject) {
  HostedObject object(platform, "Callbacks", handler);
  const Message posted =
      object.Call(object.MethodNumber("PostEvent"), Message::array({"src", "msg", "data"}));
  EXPECT_EQ(posted["retVal"], true) << posted.dump();
  // The event comes on the callback channel, apart from the reply to PostEvent, so it needs a read
  // of its own.
  std::optional<Message> event = object.NextEvent();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ((*event)["type"], kEventType);
  EXPECT_EQ((*event)["params"], Message::array({"src", "msg", "data"}));
  // A description asked for after the event still gets its own reply, so reading the event took
  // nothing from the object channel.
  EXPECT_EQ(object.Describe()["type"], kDescribeReplyType);

  // The one posted event has been read by now. What follows on the callback channel is therefore
  // its end, while a new request fails because its channel is closed on this side.
  object.Close();
  // The host closes the callback channel once the object has ended.
  EXPECT_FALSE(object.NextEvent().has_value());
  EXPECT_THROW(object.Describe(), SessionError);
}

TEST_F(SessionTest, AnUnknownClassIsAnError) {
  // The constructor itself must throw. FAIL() only records a failure and returns, so the handler
  // below does not catch it by mistake.
  try {
    HostedObject object(platform, "NoSuchClass");
    FAIL() << "created an object of an unknown class";
  } catch (const SessionError& error) {
    EXPECT_NE(std::string(error.what()).find("NoSuchClass"), std::string::npos) << error.what();
  }
}

// The raw-frame way in: nothing goes out until the platform sends the create message itself;
// the object then answers as one created the usual way, and a description of no object is
// refused.
TEST_F(SessionTest, RawFramesCreateTheObjectOnlyWhenThePlatformSends) {
  HostedObject object(platform, "Callbacks", RawFrames{});
  // A reference into the object, valid while the object lives and is not moved.
  const Message& create = object.CreateMessage();
  EXPECT_EQ(create["type"], kCreateObjectType);
  EXPECT_EQ(create["cls_name"], "Callbacks");
  // The constructor is already listening at this point, so the host finds both channels when it
  // acts on the message.
  ASSERT_TRUE(platform.Control().WriteMessage(create));
  ASSERT_TRUE(object.AcceptObject());
  // The description has to be taken off the channel here: left unread, it would be the first
  // message that is no call-back, and the first Call would return it as its reply.
  std::optional<Message> description = object.ObjectConnection().ReadMessage(kDefaultTimeout);
  ASSERT_TRUE(description.has_value());
  // A refused description must leave the object usable, as the Attach with the real one right
  // after shows.
  EXPECT_THROW(object.Attach({{"type", kErrorType}}), SessionError);
  object.Attach(*description);
  EXPECT_EQ(object.Description()["AddnInfo"]["registerExtension"], "FullCallbacks");
  ASSERT_TRUE(object.AcceptCallback());
  ASSERT_NE(object.CallbackConnection(), nullptr);
  const Message posted =
      object.Call(object.MethodNumber("PostEvent"), Message::array({"src", "msg", "data"}));
  EXPECT_EQ(posted["retVal"], true) << posted.dump();
  std::optional<Message> event = object.NextEvent();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ((*event)["params"], Message::array({"src", "msg", "data"}));
}

}  // namespace
}  // namespace peer
