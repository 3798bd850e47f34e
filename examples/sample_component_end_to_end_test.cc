// The sample component as the platform sees it: loaded by the built extrun, driven by the
// platform peer on real sockets, with its call-backs answered and its events read from the
// callback channel.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "peer/platform.h"
#include "values/message.h"

namespace {

using values::Message;

// Gives each test its own platform, since gtest builds a new fixture per test. Requests go out on
// an object's channel through Ask, and the tests check the raw messages that come back. Member
// numbers are positions in the component's tables.
class SampleEndToEndTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a component
  // that did not load.
  void SetUp() override {
    std::optional<Message> init = platform.Init(EXTRUN_SAMPLE_COMPONENT);
    ASSERT_TRUE(init.has_value());
    ASSERT_EQ(init->value("result", false), true) << init->dump();
  }

  // Creates an object and checks that it attached.
  peer::ObjectPeer Create(const std::string& className) {
    peer::ObjectPeer object = platform.CreateObject(className);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns an object.
    EXPECT_TRUE(object.objectConn.has_value());
    EXPECT_TRUE(object.description.has_value());
    return object;
  }

  // Sends one request and returns the next message on the object channel.
  static Message Ask(peer::ObjectPeer& object, const Message& request) {
    // A failed write gives a null message just as a failed read does, so a lost connection shows
    // up in the caller's checks.
    if (!object.objectConn || !object.objectConn->WriteMessage(request)) return nullptr;
    std::optional<Message> reply = object.objectConn->ReadMessage();
    return reply ? *reply : Message(nullptr);
  }

  static Message CallMethod(peer::ObjectPeer& object, int number, Message params) {
    return Ask(object, {{"type", 2}, {"metNumber", number}, {"params", std::move(params)}});
  }

  peer::Platform platform;
};

TEST_F(SampleEndToEndTest, GreeterDescribesItselfAndAnswersCalls) {
  peer::ObjectPeer greeter = Create("Greeter");
  ASSERT_TRUE(greeter.description.has_value());
  const Message& info = (*greeter.description)["AddnInfo"];
  EXPECT_EQ(info["registerExtension"], "Greeter");
  EXPECT_EQ(info["AutoFill"], true);
  EXPECT_EQ(info["nMethods"], 3);
  EXPECT_EQ(info["nProps"], 3);
  EXPECT_EQ(info["methods"][0]["methodName"], Message::array({"Greet", "Grüßen"}));
  EXPECT_EQ(info["methods"][0]["params"][1]["hasDefVal"], true);
  EXPECT_EQ(info["properties"][0]["writable"], true);
  EXPECT_EQ(info["properties"][1]["writable"], false);

  // The missing punctuation comes from the default and travels back in "params".
  Message reply = CallMethod(greeter, 0, Message::array({"Ann"}));
  EXPECT_EQ(reply["type"], 3);
  EXPECT_EQ(reply["result"], true);
  EXPECT_EQ(reply["retVal"], "Hello, Ann!");
  EXPECT_EQ(reply["params"], Message::array({"Ann", "!"}));

  const Message date = {
      {"date",
       {{"year", 2024}, {"month", 2}, {"day", 28}, {"hour", 10}, {"minute", 30}, {"second", 5}}}};
  // 2024 is a leap year, so two days after 28 February pass the 29th and end on 1 March; the time
  // of day stays as it was.
  reply = CallMethod(greeter, 1, Message::array({date, 2}));
  EXPECT_EQ(
      reply["retVal"]["date"],
      Message(
          {{"year", 2024}, {"month", 3}, {"day", 1}, {"hour", 10}, {"minute", 30}, {"second", 5}}));

  reply = CallMethod(greeter, 2, Message::array({{{"binary", values::ByteString({1, 2, 3})}}}));
  EXPECT_EQ(reply["retVal"], Message({{"binary", values::ByteString({3, 2, 1})}}));

  // Property 2 is Language. Greeter never sets it itself, so "en" shows that the host applied a
  // locale or language code.
  reply = Ask(greeter, {{"type", 8}, {"propNumber", 2}});
  EXPECT_EQ(reply["value"], "en");
}

TEST_F(SampleEndToEndTest, WrongArgumentIsReportedThroughTheHostBeforeTheReply) {
  peer::ObjectPeer greeter = Create("Greeter");

  // 42 is not a text, so Greet calls Fail, which reports through the host before it answers false.
  // The next message is therefore that report, and the call's own reply comes only after it has
  // been answered.
  Message callback = CallMethod(greeter, 0, Message::array({42}));
  EXPECT_EQ(callback["type"], 60) << callback.dump();
  EXPECT_EQ(callback["params"][1], "Greeter");
  // Every message needs a "type"; the host takes whatever comes next as the answer.
  ASSERT_TRUE(greeter.objectConn->WriteMessage({{"type", 61}, {"result", true}}));
  std::optional<Message> reply = greeter.objectConn->ReadMessage();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)["type"], 3) << reply->dump();
  EXPECT_EQ((*reply)["result"], false);
}

TEST_F(SampleEndToEndTest, CounterHandsBackByReferenceAndRaisesEvents) {
  peer::ObjectPeer counter = Create("Counter");
  ASSERT_TRUE(counter.callbackConn.has_value());

  ASSERT_EQ(Ask(counter, {{"type", 6}, {"propNumber", 0}, {"value", 5}})["result"], true);
  // Value goes from 5 to 10, and the old 5 comes back in the place of the argument.
  Message reply = CallMethod(counter, 2, Message::array({10}));
  EXPECT_EQ(reply["result"], true);
  EXPECT_EQ(reply["params"], Message::array({5}));
  EXPECT_EQ(Ask(counter, {{"type", 8}, {"propNumber", 0}})["value"], 10);

  // Three events, 1 ms apart. They arrive on the callback channel, so they cannot mix with the
  // reply on the object channel.
  reply = CallMethod(counter, 3, Message::array({3, 1}));
  EXPECT_EQ(reply["result"], true);
  for (int tick = 1; tick <= 3; ++tick) {
    SCOPED_TRACE(tick);
    std::optional<Message> event = counter.callbackConn->ReadMessage();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ((*event)["type"], 13);
    EXPECT_EQ((*event)["params"], Message::array({"Counter", "Tick", std::to_string(tick)}));
  }
}

}  // namespace
