// Values across the boundary: parameters, defaults, results and properties of the full test
// component's "Main" class.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/adapter_native.h"
#include "adapter/adapter_test_support.h"
#include "adapter/call_records.h"
#include "components/component_log.h"
#include "components/full_component.h"
#include "values/lib_exception.h"
#include "values/message.h"

namespace adapter {
namespace {

namespace main = testcomp::main_class;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using values::Message;
using Lines = std::vector<std::string>;

// Appends in argument order; without arguments it yields an empty array.
template <typename... Elements>
Message Array(const Elements&... elements) {
  Message array = Message::array();
  (array.push_back(Message(elements)), ...);
  return array;
}

// The message form of a date: an object with the single key "date" around the six fields, which
// the conversions must give back unchanged for a round trip to compare equal.
Message Date(int year, int month, int day, int hour, int minute, int second) {
  return {{"date",
           {{"year", year},
            {"month", month},
            {"day", day},
            {"hour", hour},
            {"minute", minute},
            {"second", second}}}};
}

Message Binary(values::Bytes bytes) { return {{"binary", values::ByteString(std::move(bytes))}}; }

// Binds a fresh adapter to the component's class for each test. The log is declared before the
// adapter and so outlives it, as members are destroyed in reverse order.
class MainClassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before Bind; PropertyReads later finds this name in the component's locale property.
    adapter->SetLocaleName(u"fr_CH");
    ASSERT_TRUE(adapter->Bind(main::kName, U16(EXTRUN_TEST_COMPONENT_FULL)));
    ASSERT_TRUE(adapter->IsBound());
    // Drops whatever binding logged, so that a test can compare the complete log with the calls it
    // made itself.
    log.Clear();
  }

  testcomp::ComponentLog log{EXTRUN_TEST_COMPONENT_FULL};
  AdapterPtr adapter = NewAdapter();
};

// One message serves as input and output: 5 comes back as 10 in `params`, the untouched "a" is
// converted back as well, and the function's own result, 7, arrives separately.
TEST_F(MainClassTest, DoublesTheFirstArgumentInPlace) {
  Message params = Array(5, "a");
  Message result = Message::object();
  EXPECT_TRUE(adapter->CallMethod(main::kDoubleFirst, adapter->ReturnsValue(main::kDoubleFirst),
                                  params, result));
  EXPECT_EQ(params, Array(10, "a"));
  EXPECT_EQ(result, 7);
  // The log shows 5, not 10: it holds the arguments as they were on entry.
  EXPECT_THAT(log.Lines(), ElementsAre("InvokeFunction 1 2 [int:5|text:a]"));
}

// One way of supplying parameters: which defaults the host must ask for, what `params` holds
// afterwards, and the arguments as the component logs and returns them.
struct ParamsCase {
  const char* name;
  Message params;
  Lines defaultsAsked;
  Message paramsAfter;
  std::string received;
};

// The method takes three parameters, and defaults are asked for from the first position not
// supplied. An object with members counts as supplied, so position 0 is not asked for, yet its
// record is empty and it comes back as an empty object.
TEST_F(MainClassTest, MissingParametersTakeTheirDefaultsInOrder) {
  const Message filled = Array(1, 10, "défaut");
  const ParamsCase cases[] = {
      {"one of three",
       Array(1),
       {"QueryParamDefault 2 1", "QueryParamDefault 2 2"},
       filled,
       "int:1|int:10|text:défaut"},
      {"a single value",
       1,
       {"QueryParamDefault 2 1", "QueryParamDefault 2 2"},
       filled,
       "int:1|int:10|text:défaut"},
      {"a single text",
       "x",
       {"QueryParamDefault 2 1", "QueryParamDefault 2 2"},
       Array("x", 10, "défaut"),
       "text:x|int:10|text:défaut"},
      {"a single object with members",
       {{"k", 1}},
       {"QueryParamDefault 2 1", "QueryParamDefault 2 2"},
       Array(Message::object(), 10, "défaut"),
       "empty|int:10|text:défaut"},
      {"all three", Array(1, 2, 3), {}, Array(1, 2, 3), "int:1|int:2|int:3"},
      {"more than three", Array(1, 2, 3, 4), {}, Array(1, 2, 3), "int:1|int:2|int:3"},
  };
  // Values without content count as no parameters at all, so position 0 is asked for too. It has
  // no default, and its record stays empty.
  const Lines askAll = {"QueryParamDefault 2 0", "QueryParamDefault 2 1", "QueryParamDefault 2 2"};
  const Message defaultsOnly = Array(Message::object(), 10, "défaut");
  const char* const emptyNames[] = {"null", "empty text", "empty array", "empty object",
                                    "empty bytes"};
  const Message empties[] = {nullptr, "", Message::array(), Message::object(),
                             values::ByteString({})};
  std::vector<ParamsCase> all(std::begin(cases), std::end(cases));
  for (int i = 0; i < 5; ++i) {
    all.push_back({emptyNames[i], empties[i], askAll, defaultsOnly, "empty|int:10|text:défaut"});
  }
  for (const ParamsCase& c : all) {
    SCOPED_TRACE(c.name);
    // A copy, because the call writes the converted records back into it.
    Message params = c.params;
    Message result;
    EXPECT_TRUE(adapter->CallMethod(main::kWithDefaults, adapter->ReturnsValue(main::kWithDefaults),
                                    params, result));
    EXPECT_EQ(params, c.paramsAfter);
    EXPECT_EQ(result, c.received);
    Lines expected = c.defaultsAsked;
    expected.push_back("InvokeFunction 2 3 [" + c.received + "]");
    // The whole log is compared, so the defaults must be asked for in ascending order and all
    // before the call. Take also has to leave the log empty for the next case.
    EXPECT_EQ(log.Take(), expected);
  }
}

// Three values meet a method of one parameter: one record is filled, no default is asked for, and
// `params` shrinks to the single value that took part.
TEST_F(MainClassTest, ExtraParametersAreIgnored) {
  Message params = Array(1, 2, 3);
  Message result;
  EXPECT_TRUE(adapter->CallMethod(main::kEcho, adapter->ReturnsValue(main::kEcho), params, result));
  EXPECT_EQ(params, Array(1));
  EXPECT_EQ(result, 1);
  EXPECT_THAT(log.Lines(), ElementsAre("InvokeFunction 5 1 [int:1]"));
}

// With a count of 0 nothing is converted back, so the two superfluous values survive in `params`,
// and the component sees a null pointer instead of an empty array.
TEST_F(MainClassTest, WithoutParametersThePointerIsNullAndParamsStayAsPassed) {
  Message params = Array(1, "two");
  Message result;
  EXPECT_TRUE(
      adapter->CallMethod(main::kNoParams, adapter->ReturnsValue(main::kNoParams), params, result));
  EXPECT_EQ(params, Array(1, "two"));
  EXPECT_EQ(result, 42);
  EXPECT_THAT(log.Lines(), ElementsAre("InvokeFunction 13 0 null"));
}

// For a procedure the result record is not handed on for conversion, so the caller's value stays
// as it was.
TEST_F(MainClassTest, ProcedureLeavesTheResultUntouched) {
  Message params = Message::array();
  Message result = "untouched";
  EXPECT_TRUE(
      adapter->CallMethod(main::kReset, adapter->ReturnsValue(main::kReset), params, result));
  EXPECT_EQ(result, "untouched");
  EXPECT_THAT(log.Lines(), ElementsAre("InvokeProcedure 0 0 null"));
}

// The component answers false after changing its records: the text has become 99 and the result
// 13, and both must still reach the caller.
TEST_F(MainClassTest, FailedCallStillHandsBackParamsAndResult) {
  Message params = Array("text");
  Message result = Message::object();
  EXPECT_FALSE(
      adapter->CallMethod(main::kFail, adapter->ReturnsValue(main::kFail), params, result));
  EXPECT_EQ(params, Array(99));
  EXPECT_EQ(result, 13);
}

// Ends that note what the call hands them, in order.
class NotingEnds final : public CallRecords {
 public:
  std::size_t Fill(VariantRecords&, std::size_t) override { return 0; }
  void ReadResult(const component::Variant&, bool carried) override {
    noted.push_back(carried ? "result carried" : "result dropped");
  }
  void ReadParameters(const component::Variant*, std::size_t count, bool carried) override {
    noted.push_back(std::to_string(count) +
                    (carried ? " parameters carried" : " parameters dropped"));
  }
  void Returned(const values::call_reply::Outcome& outcome) override {
    told = outcome;
    noted.push_back(std::string("returned ") + (outcome.succeeded ? "true" : "false") +
                    (outcome.componentParams ? " with parameters" : "") +
                    (outcome.componentResult ? " with result" : ""));
  }

  Lines noted;
  values::call_reply::Outcome told;
};

// Every route reads what the call left in one order, also what the reply does not carry, and
// ends with what the reply tells.
TEST_F(MainClassTest, EndsReadTheResultFirstThenTheParameters) {
  struct Case {
    int method;
    Lines expected;
  };
  const Case cases[] = {
      {main::kDoubleFirst,
       {"result carried", "2 parameters carried", "returned true with parameters with result"}},
      {main::kEcho,
       {"result carried", "1 parameters carried", "returned true with parameters with result"}},
      {main::kFail, {"result dropped", "1 parameters dropped", "returned false"}},
      {main::kNoParams, {"result carried", "returned true with result"}},
      {main::kChangeType, {"1 parameters carried", "returned true with parameters"}},
      {main::kReset, {"returned true"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    NotingEnds ends;
    const values::call_reply::Outcome outcome =
        adapter->CallMethodWith(c.method, adapter->ReturnsValue(c.method), ends);
    EXPECT_EQ(ends.noted, c.expected);
    // The caller is answered what the ends were told.
    EXPECT_EQ(outcome.succeeded, ends.told.succeeded);
    EXPECT_EQ(outcome.componentParams, ends.told.componentParams);
    EXPECT_EQ(outcome.componentResult, ends.told.componentResult);
  }
  SCOPED_TRACE("no object bound");
  NotingEnds ends;
  AdapterPtr unbound = NewAdapter();
  EXPECT_FALSE(unbound->CallMethodWith(main::kEcho, true, ends).succeeded);
  EXPECT_THAT(ends.noted, ElementsAre("returned false"));
}

// The record goes in as a number, a text, an empty text or binary data and comes out as a text, so
// the conversion back must follow the type found after the call, not the one that was filled in.
TEST_F(MainClassTest, ParameterChangedToAnotherType) {
  for (const Message& before : {Message(5), Message("abc"), Message(""), Binary({1, 2})}) {
    SCOPED_TRACE(before.dump());
    Message params = Array(before);
    Message result;
    EXPECT_TRUE(adapter->CallMethod(main::kChangeType, adapter->ReturnsValue(main::kChangeType),
                                    params, result));
    EXPECT_EQ(params, Array("geändert 😀"));
  }
  // The component released the buffers of the host it replaced; the host released the rest.
  EXPECT_THAT(log.Lines(), ::testing::Contains("Released text:abc"));
  EXPECT_THAT(log.Lines(), ::testing::Contains("Released text:"));
  EXPECT_THAT(log.Lines(), ::testing::Contains("Released binary:2"));
}

// Each value passes through the record and back twice, as the result and as the parameter. Null
// and the empty object must stay distinct, as must empty text and empty binary data; the emoji
// need surrogate pairs in UTF-16.
TEST_F(MainClassTest, ValuesOfEveryKindRoundTrip) {
  const Message values[] = {nullptr,
                            true,
                            false,
                            0,
                            -5,
                            2147483647,
                            2.5,
                            "",
                            "Grüße",
                            "a😀b",
                            "\xF0\x9F\x98\x80",
                            Date(2024, 1, 15, 10, 30, 5),
                            Date(1999, 12, 31, 23, 59, 58),
                            Binary({0, 255, 16}),
                            Binary({}),
                            Message::object()};
  for (const Message& value : values) {
    SCOPED_TRACE(value.dump());
    Message params = Array(value);
    Message result;
    EXPECT_TRUE(
        adapter->CallMethod(main::kEcho, adapter->ReturnsValue(main::kEcho), params, result));
    EXPECT_EQ(result, value);
    EXPECT_EQ(params, Array(value));
  }
}

// Only the low 32 bits survive, read as signed: 4294967297 is 2^32 + 1 and arrives as 1, while
// 2147483648 is 2^31 and arrives as -2147483648.
TEST_F(MainClassTest, IntegersAreNarrowedTo32Bits) {
  Message params = Array(4294967297LL);
  Message result;
  EXPECT_TRUE(adapter->CallMethod(main::kEcho, adapter->ReturnsValue(main::kEcho), params, result));
  EXPECT_EQ(result, 1);
  params = Array(2147483648LL);
  EXPECT_TRUE(adapter->CallMethod(main::kEcho, adapter->ReturnsValue(main::kEcho), params, result));
  EXPECT_EQ(result, -2147483648LL);
}

struct MadeCase {
  int kind;
  Message expected;
};

// The component builds a record of the requested kind as its result. The last two kinds have no
// conversion: the call still succeeds, and `result` keeps what it held before.
TEST_F(MainClassTest, ResultsOfEveryRecordKind) {
  const Message untouched = "untouched";
  const MadeCase cases[] = {
      {main::kMakeEmpty, Message::object()},
      {main::kMakeNull, nullptr},
      {main::kMakeInt, -5},
      {main::kMakeUInt, 4294967295u},
      {main::kMakeIntAlt, -1},
      {main::kMakeUIntAlt, 7u},
      {main::kMakeDouble, 2.5},
      {main::kMakeDoubleAlt, 1.25},
      {main::kMakeDate, Date(2024, 1, 15, 10, 30, 5)},
      {main::kMakeNarrowText, "abc"},
      {main::kMakeBool, true},
      {main::kMakeAccented, "Grüße"},
      {main::kMakeNonBmp, "a😀b"},
      {main::kMakeBinary, Binary({0x00, 0xFF, 0x10})},
      // A zero-count pointer the component set is not the host's to release.
      {main::kMakeEmptyText, ""},
      {main::kMakeEmptyBinary, Binary({})},
      {main::kMakeReference, untouched},
      {main::kMakeUnknown, untouched},
  };
  for (const MadeCase& c : cases) {
    SCOPED_TRACE(c.kind);
    Message params = Array(c.kind);
    // Set anew for each case, so that a kind which leaves the result alone cannot pass with the
    // value of the case before.
    Message result = untouched;
    EXPECT_TRUE(adapter->CallMethod(main::kMakeValue, adapter->ReturnsValue(main::kMakeValue),
                                    params, result));
    EXPECT_EQ(result, c.expected);
  }
}

// The call itself has already run when its result fails to convert; the error leaves CallMethod as
// an exception, not as false.
TEST_F(MainClassTest, ResultThatCannotBeConvertedFailsTheCall) {
  Message params = Array(main::kMakeInvalidText);
  Message result = "untouched";
  try {
    adapter->CallMethod(main::kMakeValue, adapter->ReturnsValue(main::kMakeValue), params, result);
    // Reached only when nothing was thrown; without it the test would pass in silence.
    ADD_FAILURE() << "no exception";
  } catch (const values::lib_exception& e) {
    EXPECT_STREQ(e.what(), "Invalid UTF-16");
  }
  EXPECT_EQ(params, Array(main::kMakeInvalidText));
}

// The byte 0xFF cannot occur in UTF-8, so filling the second record throws. The empty log shows
// that neither the third parameter's default nor the method was reached, and `params` is
// unchanged.
TEST_F(MainClassTest, ParameterThatCannotBeConvertedFailsBeforeTheCall) {
  // The first record already holds a text when the second fails; it is released all the same.
  Message params = Array("fine", "\xFF");
  Message result;
  EXPECT_THROW(adapter->CallMethod(main::kWithDefaults, adapter->ReturnsValue(main::kWithDefaults),
                                   params, result),
               values::lib_exception);
  EXPECT_EQ(params, Array("fine", "\xFF"));
  EXPECT_THAT(log.Lines(), IsEmpty());
}

// The count is refused before records are made, so the component is asked for no default and the
// method is not invoked.
TEST_F(MainClassTest, NegativeParameterCountFailsBeforeAnyRecord) {
  Message params = Array(1);
  Message result;
  EXPECT_THROW(adapter->CallMethod(main::kNegativeParams,
                                   adapter->ReturnsValue(main::kNegativeParams), params, result),
               values::lib_exception);
  EXPECT_EQ(params, Array(1));
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(MainClassTest, ParamDefaults) {
  Message value = "before";
  // A parameter without a default answers false but still replaces "before" with an empty object.
  EXPECT_FALSE(adapter->QueryParamDefault(main::kWithDefaults, 0, value));
  EXPECT_EQ(value, Message::object());
  EXPECT_TRUE(adapter->QueryParamDefault(main::kWithDefaults, 1, value));
  EXPECT_EQ(value, 10);
  EXPECT_TRUE(adapter->QueryParamDefault(main::kWithDefaults, 2, value));
  EXPECT_EQ(value, "défaut");
}

TEST_F(MainClassTest, PropertyReads) {
  Message value = "before";
  EXPECT_TRUE(adapter->ReadProperty(main::kValue, value));
  EXPECT_EQ(value, "Grüße 😀");
  EXPECT_TRUE(adapter->ReadProperty(main::kLocale, value));
  EXPECT_EQ(value, "fr_CH");
  EXPECT_TRUE(adapter->ReadProperty(main::kReadOnly, value));
  EXPECT_EQ(value, "fest");
  log.Clear();

  value = "before";
  // Number -1 is turned away before the component is asked anything, hence the empty log.
  EXPECT_FALSE(adapter->ReadProperty(-1, value));
  EXPECT_THAT(log.Take(), IsEmpty());
  // Here the component is asked whether the property can be read, says no, and ReadProperty is not
  // called.
  EXPECT_FALSE(adapter->ReadProperty(main::kWriteOnly, value));
  EXPECT_THAT(log.Take(), ElementsAre("CanReadProperty 3"));
  // The failed read left a text in the record, which the host releases.
  EXPECT_FALSE(adapter->ReadProperty(main::kFailing, value));
  EXPECT_THAT(log.Take(), ElementsAre("CanReadProperty 7", "ReadProperty 7"));
  // None of the three refused reads touched `value`.
  EXPECT_EQ(value, "before");
}

// Each value is read back after writing, so both directions of the conversion are covered; null
// must replace the value written before it.
TEST_F(MainClassTest, PropertyWrites) {
  const Message values[] = {"",   "Grüße", "a😀b",  Date(2024, 2, 29, 0, 0, 0), Binary({9, 8, 7}),
                            true, 1.5,     nullptr};
  for (const Message& value : values) {
    SCOPED_TRACE(value.dump());
    EXPECT_TRUE(adapter->WriteProperty(main::kValue, value));
    Message read;
    EXPECT_TRUE(adapter->ReadProperty(main::kValue, read));
    EXPECT_EQ(read, value);
  }
  EXPECT_TRUE(adapter->WriteProperty(main::kCounter, 5));
  Message counter;
  EXPECT_TRUE(adapter->ReadProperty(main::kCounter, counter));
  EXPECT_EQ(counter, 5);
  // The text converts without trouble; it is the component that turns it down, and its answer
  // comes back as false.
  EXPECT_FALSE(adapter->WriteProperty(main::kCounter, "five"));
  EXPECT_FALSE(adapter->WriteProperty(main::kReadOnly, "x"));
  EXPECT_FALSE(adapter->WriteProperty(main::kFailing, "x"));
  log.Clear();

  // A convertible value with number -1 gives false and no call to the component.
  EXPECT_FALSE(adapter->WriteProperty(-1, "converted"));
  EXPECT_THAT(log.Take(), IsEmpty());
  // The value is converted before the number is looked at.
  EXPECT_THROW(adapter->WriteProperty(-1, "\xFF"), values::lib_exception);
}

}  // namespace
}  // namespace adapter
