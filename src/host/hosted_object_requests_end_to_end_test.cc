// The requests of the object channel and their replies and error messages, through the built
// extrun and the full test component.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/full_component.h"
#include "components/variant_component.h"
#include "host/testing/host_test_support.h"
#include "host/testing/hosted_object_fixture.h"
#include "values/message.h"

namespace host {
namespace {

using end_to_end::HostedObjectPlatform;
using end_to_end::kNoReplyWait;
using values::Message;

// Tables of requests are sent one after another on a single object, and each answer is compared as
// a whole message. The rows of a table share the object's state: property values set earlier, the
// kind of the last operation, and whether the component has been finished, so their order matters.
// Most tests use the third object of a host, whose id 3 appears in its replies. The last test
// instead has the component count how often the host questions it.
const std::string kFull = EXTRUN_TEST_COMPONENT_FULL;

// One request and the one message it is answered with; none for a request left unanswered.
struct Exchange {
  // Shown in the trace of a failure, as the rows of a table share the same check.
  const char* name;
  Message request;
  // Without a value the row demands silence, so a description put here must be known to exist;
  // SetUp asserts that for the fixture's object.
  std::optional<Message> reply;
};

// `number` is 1 after a method operation, 2 after a property operation, and otherwise the id of
// the object itself, which is 3 here just like the fixed "cls_id".
Message Error(const char* description, int number) {
  return {{"cls_id", 3}, {"error_descr", description}, {"error_num", number}, {"type", 11}};
}

// Sends each request on `object` in turn and compares what comes back.
void RunExchanges(peer::ObjectPeer& object, const std::vector<Exchange>& exchanges) {
  for (const Exchange& exchange : exchanges) {
    SCOPED_TRACE(exchange.name);
    // A failed write leaves only this helper and skips the remaining rows, which could not be
    // answered either.
    ASSERT_TRUE(object.objectConn->WriteMessage(exchange.request));
    if (exchange.reply) {
      // A mismatch does not stop the table, so the later rows still run. A channel that yields no
      // message compares unequal to the expected reply.
      EXPECT_EQ(object.objectConn->ReadMessage(), exchange.reply);
    } else {
      // Waits out the whole period; a reply that slipped through here would be taken for the
      // answer to the next row.
      EXPECT_TRUE(object.objectConn->ExpectNoFrame(kNoReplyWait));
    }
  }
}

// A fixture whose object of class Main is the third of its host, so that its "cls_id" 3 tells
// an error message's own id apart from the operation kinds 1 and 2.
class MainObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ids start at 1 and grow by one, so the last of three objects gets 3. The first two stay open
    // in the vector.
    for (int i = 0; i < 3; ++i) objects.push_back(host.Create("Main"));
    ASSERT_TRUE(objects.back().description);
    ASSERT_EQ((*objects.back().description).at("cls_id"), 3);
  }

  // The reference holds only while `objects` does not grow, as a vector may move its elements
  // then.
  peer::ObjectPeer& Object() { return objects.back(); }

  // Declared before `objects` because members are destroyed in reverse order: the peers go first,
  // the host they belong to last.
  HostedObjectPlatform host{kFull};
  std::vector<peer::ObjectPeer> objects;
};

TEST_F(MainObjectTest, ErrorNumbersFollowTheOperationKind) {
  // An invalid type 99 serves as a probe for the remembered operation kind. The method call sets
  // 1, the first probe reports it and clears it, and so the second probe reports the object's id
  // 3. A property access sets 2, even when it fails. Describing (4) and asking for a parameter
  // default (28) leave the kind alone, so the probe after them still reports 1 and 2. A chunk
  // frame (39) gets no answer at all.
  const std::vector<Exchange> kExchanges = {
      {"first request of object 3", {{"type", 99}}, Error("Invalid operation", 3)},
      {"method call",
       {{"type", 2}, {"metNumber", 0}, {"params", Message::array()}},
       Message::parse(R"({"cls_id": 3, "hasRetVal": false, "metNumber": 0, "params": [],
                          "result": true, "retVal": {}, "type": 3})")},
      {"after a method call", {{"type", 99}}, Error("Invalid operation", 1)},
      {"right after an error", {{"type", 99}}, Error("Invalid operation", 3)},
      {"get property",
       {{"type", 8}, {"propNumber", 0}},
       Message::parse(R"({"cls_id": 3, "propNumber": 0, "result": true, "type": 9,
                          "value": 0})")},
      {"after a property access", {{"type", 99}}, Error("Invalid operation", 2)},
      {"method call again",
       {{"type", 2}, {"metNumber", 0}, {"params", Message::array()}},
       Message::parse(R"({"cls_id": 3, "hasRetVal": false, "metNumber": 0, "params": [],
                          "result": true, "retVal": {}, "type": 3})")},
      {"describe leaves the kind", {{"type", 4}}, Object().description},
      {"after describe", {{"type", 99}}, Error("Invalid operation", 1)},
      {"failed get property",
       {{"type", 8}, {"propNumber", testcomp::main_class::kFailing}},
       Message::parse(R"({"cls_id": 3, "propNumber": 7, "result": false, "type": 9,
                          "value": {}})")},
      {"parameter default leaves the kind",
       {{"type", 28}, {"metNumber", 2}, {"paramPos", 2}},
       Message::parse(R"({"cls_id": 3, "metNumber": 2, "paramPos": 2, "result": true,
                          "retVal": "défaut", "type": 29})")},
      {"after a parameter default", {{"type", 99}}, Error("Invalid operation", 2)},
      {"a reply type as a request", {{"type", 5}}, Error("Invalid operation", 3)},
      {"chunk frame", {{"type", 39}}, std::nullopt},
      {"type 3", {{"type", 3}}, Error("Invalid operation", 3)},
  };
  RunExchanges(Object(), kExchanges);
}

TEST_F(MainObjectTest, EveryRequestTypeGetsItsReply) {
  using namespace testcomp::main_class;
  // The counter must be set to 5 before it is read back as 5, and finishing comes near the end
  // because it takes the component away. Arguments come back as the component left them: 5 returns
  // doubled as 10, beside the separate return value 7. A name that is not found is a successful
  // answer with number -1, whereas a missing alias name or parameter default gives "result" false.
  const std::vector<Exchange> kExchanges = {
      {"method doubling its first argument",
       {{"type", 2}, {"metNumber", kDoubleFirst}, {"params", {5, "a"}}},
       Message::parse(R"({"cls_id": 3, "hasRetVal": true, "metNumber": 1, "params": [10, "a"],
                          "result": true, "retVal": 7, "type": 3})")},
      {"members beside the arguments come back",
       {{"type", 2}, {"metNumber", kNoParams}, {"params", Message::array()}, {"tag", "x"}},
       Message::parse(R"({"cls_id": 3, "hasRetVal": true, "metNumber": 13, "params": [],
                          "result": true, "retVal": 42, "tag": "x", "type": 3})")},
      {"failed call keeps its params",
       {{"type", 2}, {"metNumber", kFail}, {"params", {1}}},
       Message::parse(R"({"cls_id": 3, "hasRetVal": true, "metNumber": 6, "params": [1],
                          "result": false, "retVal": {}, "type": 3})")},
      {"set property",
       {{"type", 6}, {"propNumber", kCounter}, {"value", 5}},
       Message::parse(R"({"cls_id": 3, "propNumber": 0, "result": true, "type": 7,
                          "value": 5})")},
      {"get property",
       {{"type", 8}, {"propNumber", kCounter}},
       Message::parse(R"({"cls_id": 3, "propNumber": 0, "result": true, "type": 9,
                          "value": 5})")},
      {"set property refused",
       {{"type", 6}, {"propNumber", kReadOnly}, {"value", 1}},
       Message::parse(R"({"cls_id": 3, "propNumber": 2, "result": false, "type": 7,
                          "value": 1})")},
      {"function?",
       {{"type", 18}, {"metNumber", kDoubleFirst}},
       Message::parse(R"({"cls_id": 3, "metNumber": 1, "result": true, "retVal": true,
                          "type": 19})")},
      {"procedure?",
       {{"type", 18}, {"metNumber", kReset}},
       Message::parse(R"({"cls_id": 3, "metNumber": 0, "result": true, "retVal": false,
                          "type": 19})")},
      {"property alias name",
       {{"type", 20}, {"propNumber", kCounter}, {"alias", 1}},
       Message::parse(R"({"alias": 1, "cls_id": 3, "propNumber": 0, "property": "Zähler",
                          "result": true, "type": 21})")},
      {"property without that alias",
       {{"type", 20}, {"propNumber", kHiddenProperty}, {"alias", 1}},
       Message::parse(R"({"alias": 1, "cls_id": 3, "propNumber": 6, "property": "",
                          "result": false, "type": 21})")},
      {"method name",
       {{"type", 22}, {"metNumber", kReset}, {"alias", 0}},
       Message::parse(R"({"alias": 0, "cls_id": 3, "metNumber": 0, "method": "Reset",
                          "result": true, "type": 23})")},
      {"find property",
       {{"type", 24}, {"property", "Value"}},
       Message::parse(R"({"cls_id": 3, "property": "Value", "propNumber": 1, "result": true,
                          "type": 25})")},
      {"find a property there is not",
       {{"type", 24}, {"property", "Name"}},
       Message::parse(R"({"cls_id": 3, "property": "Name", "propNumber": -1, "result": true,
                          "type": 25})")},
      {"find method",
       {{"type", 26}, {"method", "Echo"}},
       Message::parse(R"({"cls_id": 3, "metNumber": 5, "method": "Echo", "result": true,
                          "type": 27})")},
      {"parameter default",
       {{"type", 28}, {"metNumber", kWithDefaults}, {"paramPos", 1}},
       Message::parse(R"({"cls_id": 3, "metNumber": 2, "paramPos": 1, "result": true,
                          "retVal": 10, "type": 29})")},
      {"parameter without default",
       {{"type", 28}, {"metNumber", kDoubleFirst}, {"paramPos", 0}},
       Message::parse(R"({"cls_id": 3, "metNumber": 1, "paramPos": 0, "result": false,
                          "retVal": {}, "type": 29})")},
      {"finish", {{"type", 10}}, Message::parse(R"({"cls_id": 3, "retVal": {}, "type": 12})")},
      {"describe after finish", {{"type", 4}}, Object().description},
      {"the component is gone",
       {{"type", 8}, {"propNumber", kCounter}},
       Message::parse(R"({"cls_id": 3, "propNumber": 0, "result": false, "type": 9,
                          "value": {}})")},
  };
  // The last rows show what outlives the component: the description is still answered, while
  // reading a property gets an ordinary reply with "result" false and an empty value, not an error
  // message.
  RunExchanges(Object(), kExchanges);
}

// A request that fails with an exception is answered with the error message 11, with the
// exception's text, and the object serves the next request as usual.
TEST_F(MainObjectTest, FailedRequestsAreAnsweredWithErrorsAndServingGoesOn) {
  using namespace testcomp::main_class;
  const Message kServed = Message::parse(
      R"({"cls_id": 3, "metNumber": 1, "result": true, "retVal": true, "type": 19})");
  // Used in the middle and at the end of the table. It does not set an operation kind, as the
  // failure in the row after its first use still reports 3.
  const Message kStillServing = {{"type", 18}, {"metNumber", kDoubleFirst}};
  // The error number shows how far a request got. A "metNumber" that is text, or 4294967296, which
  // is 2 to the power of 32, fails before the method kind is set and reports 3. Missing params, an
  // empty "metNumber" and the number -1 fail after that and report 1. A missing "value" is noticed
  // before the property kind is set, hence 3, while finding a method without a name reports 2.
  const std::vector<Exchange> kExchanges = {
      {"call without params",
       {{"type", 2}, {"metNumber", kDoubleFirst}},
       Error("Invalid arguments", 1)},
      {"served after it", kStillServing, kServed},
      {"metNumber as text",
       {{"type", 2}, {"metNumber", "1"}, {"params", Message::array()}},
       Error("Invalid arguments", 3)},
      {"metNumber beyond 32 bits",
       {{"type", 2}, {"metNumber", 4294967296}, {"params", Message::array()}},
       Error("Invalid arguments", 3)},
      {"empty metNumber is absent once used",
       {{"type", 2}, {"metNumber", ""}, {"params", Message::array()}},
       Error("Invalid arguments", 1)},
      {"method number -1",
       {{"type", 2}, {"metNumber", -1}, {"params", Message::array()}},
       Error("Method not found", 1)},
      {"set property without value",
       {{"type", 6}, {"propNumber", kCounter}},
       Error("Key 'value' not found", 3)},
      {"find method without a name", {{"type", 26}}, Error("Invalid arguments", 2)},
      {"property name with a float number",
       {{"type", 20}, {"propNumber", 1.0}, {"alias", 0}},
       Error("Invalid arguments", 3)},
      {"no type", {{"notype", 1}}, Error("Key 'type' not found", 3)},
      {"type that is no integer", {{"type", "two"}}, Error("Not an integer", 3)},
      {"served at the end", kStillServing, kServed},
  };
  // Each error clears the operation kind, so a row starts without one left over from the failure
  // before it.
  RunExchanges(Object(), kExchanges);
}

// The platform asks whether a method returns a value only through its method call: the host
// asks the component once per call, not once more inside the call.
TEST(ReturnsValueQuestionsTest, OneQuestionPerMethodCall) {
  using namespace testcomp::basic_class;
  HostedObjectPlatform host{EXTRUN_TEST_COMPONENT_COUNTS_RETURNS_VALUE};
  peer::ObjectPeer object = host.Create("Basic");
  ASSERT_TRUE(object.description);
  // The component keeps its own count of the questions and shows it as a property. Reading it must
  // not add to it, or the differences below would be off.
  const Message kAsk = {{"type", 8}, {"propNumber", kQuestions}};
  // Returns -1 when there is no usable reply, because a gtest ASSERT cannot be used in a function
  // that returns a value. The caller checks for it.
  const auto questions = [&]() -> std::int64_t {
    const std::optional<Message> reply = HostedObjectPlatform::Ask(object, kAsk);
    if (!reply || !values::HasMember(*reply, "value")) return -1;
    return values::ToInt64(values::Member(*reply, "value"));
  };
  const Message kCall = {{"type", 2}, {"metNumber", kEcho}, {"params", {7}}};
  // Two different numbers of calls tell a question per call from a fixed number of questions,
  // which would give the same difference both times.
  for (const int calls : {1, 3}) {
    SCOPED_TRACE(std::to_string(calls) + " calls");
    // Taken as a starting point, so that questions asked before, for example while the object was
    // being described, drop out of the result.
    const std::int64_t before = questions();
    ASSERT_GE(before, 0);
    for (int i = 0; i < calls; ++i) {
      const std::optional<Message> reply = HostedObjectPlatform::Ask(object, kCall);
      ASSERT_TRUE(reply);
      // The echoed 7 proves that the call really ran, so the count is not met by calls that failed
      // early.
      EXPECT_EQ(values::Member(*reply, "retVal"), 7);
    }
    // Three calls must add exactly 3; a second question inside each call would add 6.
    EXPECT_EQ(questions() - before, calls);
  }
}

}  // namespace
}  // namespace host
