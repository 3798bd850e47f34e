/*
 * Feeds hand-built messages straight to a CallbackPolicy and compares both what it returns and
 * what it reports. The fixture gives the policy an Output over two string streams, so a report can
 * be read back as text once Answer has returned. The table test builds a new policy per message,
 * while the second test keeps one policy so that a write is seen by a later read. The last test
 * checks which numeric types count as call-backs and how they are named.
 */
#include "tool/callback_policy.h"

#include <gtest/gtest.h>

#include <sstream>

#include "peer/session.h"

namespace tool {
namespace {

// With null params the message has no "params" key at all, so Callback(70) is just the class id
// and the type.
values::Message Callback(int type, values::Message params = nullptr) {
  values::Message message{{"cls_id", 1}, {"type", type}};
  if (!params.is_null()) message["params"] = std::move(params);
  return message;
}

// A policy whose reports land in `err`.
class CallbackPolicyTest : public ::testing::Test {
 protected:
  CallbackPolicy MakePolicy(CallbackAnswers answers = {}) {
    return CallbackPolicy(std::move(answers), &output_);
  }
  // Hands over the text and leaves an empty stream behind, so a second call returns just what was
  // reported in between.
  std::string Reported() { return std::exchange(err_, {}).str(); }

  std::ostringstream out_;
  std::ostringstream err_;
  // Has to come after the two streams, because members are initialized in the order of
  // declaration.
  Output output_{out_, err_};
};

TEST_F(CallbackPolicyTest, AnswersEachCallbackAndReportsIt) {
  CallbackAnswers answers;
  answers.confirm = false;
  answers.alertResult = false;
  answers.queueDepth = 4;
  answers.storedValues["Key"] = 5;
  struct Case {
    const char* name;
    values::Message callback;
    // Empty for a call-back that gets no reply; where there is one, its type is the call-back's
    // plus one, as 62 gives 63.
    std::optional<values::Message> answer;
    const char* report;
  };
  const Case cases[] = {
      {"error report", Callback(60, values::Message::array({3, "Src", "Broken", -1})),
       values::Message{{"type", 61}, {"result", true}},
       "error report: Src: Broken (code 3, scode -1)\n"},
      {"stored value", Callback(62, values::Message::array({"Key", values::Message::object()})),
       values::Message{{"type", 63}, {"result", true}, {"value", 5}}, "read value Key: 5\n"},
      {"value not stored",
       Callback(62, values::Message::array({"Nope", values::Message::object()})),
       values::Message{{"type", 63}, {"result", false}, {"value", values::Message::object()}},
       "read value Nope: not stored\n"},
      {"profile name", Callback(66, values::Message::array({"P"})),
       values::Message{{"type", 67}, {"result", true}}, "profile name: P\n"},
      {"queue depth asked", Callback(70),
       values::Message{{"type", 71}, {"result", true}, {"len", 4}}, "event queue depth asked: 4\n"},
      {"queue cleared", Callback(72), std::nullopt, "event queue cleared\n"},
      {"status text", Callback(73, values::Message::array({"busy"})), std::nullopt,
       "status: busy\n"},
      {"status cleared", Callback(74), std::nullopt, "status cleared\n"},
      {"alert", Callback(75, values::Message::array({"Look"})),
       values::Message{{"type", 76}, {"result", false}}, "alert: Look\n"},
      {"confirmation", Callback(77, values::Message::array({"Sure?"})),
       values::Message{{"type", 78}, {"result", false}}, "confirmation asked: Sure? -> no\n"},
      {"no call-back", Callback(3), std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new policy per case keeps one case's state out of the next; err_ is shared, and Reported()
    // empties it.
    CallbackPolicy policy = MakePolicy(answers);
    EXPECT_EQ(policy.Answer(c.callback), c.answer);
    EXPECT_EQ(Reported(), c.report);
  }
}

TEST_F(CallbackPolicyTest, RemembersWrittenValuesAndTheDepthSet) {
  CallbackPolicy policy = MakePolicy();
  EXPECT_EQ(policy.Answer(Callback(64, values::Message::array({"K", "v"}))), std::nullopt);
  EXPECT_EQ(policy.Answer(Callback(62, values::Message::array({"K", values::Message::object()}))),
            (values::Message{{"type", 63}, {"result", true}, {"value", "v"}}));
  EXPECT_EQ(policy.Answer(Callback(68, values::Message::array({9}))),
            (values::Message{{"type", 69}, {"result", true}}));
  EXPECT_EQ(policy.Answer(Callback(70)),
            (values::Message{{"type", 71}, {"result", true}, {"len", 9}}));
  // Read once at the end, so the four reports stand in the order of the calls.
  EXPECT_EQ(Reported(),
            "stored value K = \"v\"\nread value K: \"v\"\nevent queue depth set to 9\n"
            "event queue depth asked: 9\n");
}

TEST(CallbackKindsTest, CallbacksAreTheObjectChannelsNonReplies) {
  for (int type = 0; type < 100; ++type) {
    SCOPED_TRACE(type);
    const bool expected = type == 60 || type == 62 || type == 64 || type == 66 || type == 68 ||
                          type == 70 || type == 72 || type == 73 || type == 74 || type == 75 ||
                          type == 77;
    EXPECT_EQ(peer::IsCallbackType(type), expected);
  }
  EXPECT_EQ(CallbackName(73), "ShowStatusText");
  // Type 13 is not in the set above, so it comes back as its number instead of a name.
  EXPECT_EQ(CallbackName(13), "call-back 13");
}

}  // namespace
}  // namespace tool
