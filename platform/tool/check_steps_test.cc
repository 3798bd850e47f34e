// The pure parts of check: the arguments it calls with, its seeded sequences, the run scripts
// it prints, and what it makes of a reply.
#include "tool/check_steps.h"

#include <gtest/gtest.h>

#include "peer/protocol.h"
#include "tool/check_arguments.h"
#include "tool/check_replies.h"

namespace tool {
namespace {

MethodEntry Method(std::int32_t number, const char* name, std::vector<bool> hasDefault,
                   bool returnsValue = false) {
  MethodEntry method;
  method.number = number;
  method.names = {name, name};
  method.paramCount = static_cast<std::int32_t>(hasDefault.size());
  method.returnsValue = returnsValue;
  method.hasDefault = std::move(hasDefault);
  return method;
}

TEST(CheckArgumentsTest, EveryParameterGetsAValueOfEachKind) {
  EXPECT_EQ(ArgumentLists(Method(0, "Reset", {})),
            std::vector<values::Message>{values::Message::array()});

  // The defaults are left to the host for the parameters from the last without one on.
  const std::vector<values::Message> lists = ArgumentLists(Method(0, "Greet", {false, true}));
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(lists[0], values::Message::array({"a"}));
  for (std::size_t position = 0; position < 2; ++position) {
    SCOPED_TRACE(position);
    for (const values::Message& value : ValuesOfEachKind()) {
      values::Message arguments = values::Message::array({"a", "a"});
      arguments[position] = value;
      EXPECT_NE(std::find(lists.begin(), lists.end(), arguments), lists.end()) << arguments;
    }
  }
  // All parameters of one kind at once too; none twice.
  EXPECT_NE(std::find(lists.begin(), lists.end(), values::Message::array({1, 1})), lists.end());
  for (std::size_t i = 0; i < lists.size(); ++i) {
    EXPECT_EQ(std::count(lists.begin(), lists.end(), lists[i]), 1) << lists[i];
  }
}

TEST(CheckArgumentsTest, ASeedGivesTheSameSequenceAndAnotherSeedAnother) {
  const MethodEntry put = Method(0, "Put", {false, false});
  const MethodEntry keys = Method(1, "Keys", {}, true);
  PropertyEntry capacity;
  capacity.number = 0;
  capacity.names = {"Capacity", "Capacity"};
  capacity.readable = capacity.writable = true;
  const std::vector<SequenceAction> actions = {{StepKind::kCall, &put, nullptr},
                                               {StepKind::kCall, &keys, nullptr},
                                               {StepKind::kRead, nullptr, &capacity},
                                               {StepKind::kWrite, nullptr, &capacity}};
  const auto draw = [&](std::uint64_t seed, const char* className, int sequence) {
    SequenceRandom random(SequenceSeed(seed, className, sequence));
    return ScriptLines(DrawSequence(actions, random, 10));
  };
  EXPECT_EQ(draw(7, "Store", 1), draw(7, "Store", 1));
  EXPECT_NE(draw(7, "Store", 1), draw(7, "Store", 2));
  EXPECT_NE(draw(7, "Store", 1), draw(8, "Store", 1));
  EXPECT_NE(draw(7, "Store", 1), draw(7, "Other", 1));

  // Keys repeat: the values come mostly from a small pool, so a later call meets the key an
  // earlier one stored.
  SequenceRandom random(SequenceSeed(1, "Store", 1));
  std::vector<values::Message> stored;
  bool repeated = false;
  for (const Step& step : DrawSequence(actions, random, 10)) {
    if (step.kind != StepKind::kCall || step.number != 0) continue;
    ASSERT_EQ(step.value.size(), 2u);
    repeated = repeated || std::find(stored.begin(), stored.end(), step.value[0]) != stored.end();
    stored.push_back(step.value[0]);
  }
  EXPECT_TRUE(repeated) << values::Message(stored);
}

TEST(CheckStepsTest, StepsPrintAsWhatTheyDoAndAsRunScriptLines) {
  const Step call{StepKind::kCall, 2, "Put", values::Message::array({"k", 1})};
  const Step read{StepKind::kRead, 1, "Count", {}};
  const Step write{StepKind::kWrite, 0, "Capacity", 3};
  EXPECT_EQ(DescribeStep(call), "calling Put(\"k\", 1)");
  EXPECT_EQ(DescribeStep(read), "reading property Count");
  EXPECT_EQ(DescribeStep(write), "writing 3 into property Capacity");
  EXPECT_EQ(StepRequest(call),
            (values::Message{{"type", 2}, {"metNumber", 2}, {"params", {"k", 1}}}));
  EXPECT_EQ(ScriptLines({call, read, write}),
            (std::vector<std::string>{"{\"metNumber\":\"Put\",\"params\":[\"k\",1],\"type\":2}",
                                      "{\"propNumber\":\"Count\",\"type\":8}",
                                      "{\"propNumber\":\"Capacity\",\"type\":6,\"value\":3}",
                                      "{\"propNumber\":\"Capacity\",\"type\":8}"}));
  // Words a shell would split or expand are quoted.
  const Step quote{StepKind::kCall, 0, "Say", values::Message::array({"it's $HOME"})};
  EXPECT_EQ(ReplayCommand("/my libs/a.so", "Talker", {quote}),
            "printf '%s\\n' '{\"metNumber\":\"Say\",\"params\":[\"it'\\''s $HOME\"],\"type\":2}' "
            "| EXTRUN_STRICT=1 extrun-platform run '/my libs/a.so' Talker -");
  EXPECT_EQ(ReplayCommand("a.so", "Talker", {}, {"--timeout", "0.5"}),
            "printf '%s\\n' | EXTRUN_STRICT=1 extrun-platform --timeout 0.5 run a.so Talker -");
}

TEST(CheckRepliesTest, FaultsOfAReply) {
  const values::Message success{{"type", 3}, {"result", true}, {"retVal", 5}};
  const values::Message empty{{"type", 3}, {"result", true}, {"retVal", values::Message::object()}};
  const values::Message refused{{"type", 3}, {"result", false}};
  const auto error = [](const char* text) {
    return values::Message{{"type", peer::kErrorType}, {"error_descr", text}};
  };
  struct Case {
    const char* name;
    values::Message reply;
    std::vector<std::int64_t> callbacks;
    bool returnsValue;
    const char* kind;
  };
  const Case cases[] = {
      {"a value", success, {}, true, ""},
      {"a refusal", refused, {}, true, ""},
      {"an empty result", empty, {}, true, "empty"},
      {"an empty result of a procedure", empty, {}, false, ""},
      {"strict mode", error("Strict mode: the result holds a buffer"), {}, true, "strict"},
      {"an error reported", error("Bad"), {peer::kReportErrorType}, false, ""},
      {"an error not reported",
       error("Invalid UTF-16"),
       {peer::kShowStatusTextType},
       false,
       "unreported"},
      {"an exception", error("Unknown exception"), {}, false, "exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Fault> fault = JudgeReply(c.reply, c.callbacks, c.returnsValue);
    EXPECT_EQ(fault ? fault->kind : "", c.kind);
  }
}

}  // namespace
}  // namespace tool
