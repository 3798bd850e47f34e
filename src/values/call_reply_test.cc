/*
 * Checks the rules for what a reply carries and which refusal fails it, first against tables of
 * expected answers and then against the encoder itself. The table of call shapes serves two tests:
 * one compares OutcomeOf with it directly, the other builds a reply from each shape, encodes it
 * and compares the error text with the answer of FirstRefused. A shape added to the table is
 * therefore covered by both.
 */
#include "values/call_reply.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "values/cbor_codec.h"
#include "values/lib_exception.h"
#include "values/message.h"

namespace values::call_reply {
namespace {

struct OutcomeCase {
  const char* name;
  bool succeeded;
  std::size_t parameterCount;
  bool function;
  // Filled by position in the table: succeeded, componentParams, componentResult. Reordering the
  // members of Outcome would silently change what the rows mean.
  Outcome expected;
};

// Every shape of call the reply tells apart.
constexpr OutcomeCase kOutcomeCases[] = {
    {"function with parameters, succeeded", true, 2, true, {true, true, true}},
    {"function with one parameter, succeeded", true, 1, true, {true, true, true}},
    {"function without parameters, succeeded", true, 0, true, {true, false, true}},
    {"procedure with parameters, succeeded", true, 3, false, {true, true, false}},
    {"procedure without parameters, succeeded", true, 0, false, {true, false, false}},
    {"function with parameters, failed", false, 2, true, {false, false, false}},
    {"function without parameters, failed", false, 0, true, {false, false, false}},
    {"procedure with parameters, failed", false, 1, false, {false, false, false}},
    {"procedure without parameters, failed", false, 0, false, {false, false, false}},
};

// Compares member by member, so that a failure shows which part of the outcome differs.
void ExpectOutcome(const Outcome& actual, const Outcome& expected) {
  EXPECT_EQ(actual.succeeded, expected.succeeded);
  EXPECT_EQ(actual.componentParams, expected.componentParams);
  EXPECT_EQ(actual.componentResult, expected.componentResult);
}

TEST(CallReplyTest, WhatTheReplyCarries) {
  for (const OutcomeCase& c : kOutcomeCases) {
    SCOPED_TRACE(c.name);
    ExpectOutcome(OutcomeOf(c.succeeded, c.parameterCount, c.function), c.expected);
  }
  SCOPED_TRACE("not reached");
  ExpectOutcome(kNotReached, {false, false, false});
}

TEST(CallReplyTest, TheFirstRefusalOfWhatIsCarried) {
  struct Case {
    const char* name;
    Outcome outcome;
    bool paramsRefused;
    bool retValRefused;
    Refused expected;
  };
  // A refusal counts only for a member that is carried: with the result only and both refused, the
  // parameters are passed over and the answer is kRetVal.
  const Case cases[] = {
      {"both carried, both refused", {true, true, true}, true, true, Refused::kParams},
      {"both carried, the parameters refused", {true, true, true}, true, false, Refused::kParams},
      {"both carried, the result refused", {true, true, true}, false, true, Refused::kRetVal},
      {"both carried, neither refused", {true, true, true}, false, false, Refused::kNone},
      {"the result only, both refused", {true, false, true}, true, true, Refused::kRetVal},
      {"the parameters only, both refused", {true, true, false}, true, true, Refused::kParams},
      {"the parameters only, the result refused", {true, true, false}, false, true, Refused::kNone},
      {"the result only, the parameters refused", {true, false, true}, true, false, Refused::kNone},
      {"failed, both refused", {false, false, false}, true, true, Refused::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirstRefused(c.outcome, c.paramsRefused, c.retValRefused), c.expected);
  }
}

// A value the encoder refuses for nesting.
Message TooDeep() {
  Message deep = Message::array();
  // Wrapping the empty array kNestingLimit times gives one level more than the limit: with 1024,
  // the innermost array lies at level 1025, which the encoder refuses.
  for (std::size_t i = 0; i < kNestingLimit; ++i) {
    Message outer = Message::array();
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  return deep;
}

// The general route does not choose a refusal: it sets the members the outcome carries on the
// request and the encoder refuses what it meets first. Each shape of call, with the parameters
// and the result refused or not for different reasons, so that the text tells which one the
// encoder met: FirstRefused must name it.
TEST(CallReplyTest, TheEncoderRefusesInTheSameOrder) {
  // Takes the refusal's text from the encoder instead of repeating it here. The text names no
  // position, so it is the same when the value lies deeper inside a reply.
  const std::string tooDeep = [] {
    try {
      EncodeCbor(TooDeep());
    } catch (const SerializationError& refused) {
      return std::string(refused.what());
    }
    return std::string();
  }();
  // An empty text would make a refusal of the parameters look the same as no refusal.
  ASSERT_FALSE(tooDeep.empty());
  for (const OutcomeCase& c : kOutcomeCases) {
    for (const bool paramsRefused : {false, true}) {
      for (const bool retValRefused : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (paramsRefused ? ", parameters refused" : "") +
                     (retValRefused ? ", result refused" : ""));
        const Outcome outcome = OutcomeOf(c.succeeded, c.parameterCount, c.function);
        // Starts from the members of a request. Its own parameters, [1], can be encoded, so they
        // cause no refusal when the outcome leaves them in place.
        Message reply = {{kClsId, 1},
                         {kHasRetVal, c.function},
                         {kMetNumber, 0},
                         {kParams, Message::array({1})},
                         {kType, 3}};
        reply[kResult] = outcome.succeeded;
        // For a failed call or one without parameters `paramsRefused` changes nothing, just as
        // FirstRefused ignores it.
        if (outcome.componentParams) {
          reply[kParams] = Message::array({paramsRefused ? TooDeep() : Message(2)});
        }
        // The byte 0xFF cannot occur in UTF-8, so this text is refused for another reason than
        // nesting, and the two errors can be told apart.
        reply[kRetVal] = !outcome.componentResult ? Message::object()
                         : retValRefused          ? Message("\xff")
                                                  : Message("ok");
        // Stays empty when the reply is encoded without an error, which is what kNone expects.
        std::string refusal;
        try {
          EncodeCbor(reply);
        } catch (const SerializationError& refused) {
          refusal = refused.what();
        }
        // With both members carried and refused, the encoder meets "params" before "retVal", so
        // the nesting error must come out. After a failed call neither is carried and the reply
        // must encode.
        switch (FirstRefused(outcome, paramsRefused, retValRefused)) {
          case Refused::kNone:
            EXPECT_EQ(refusal, "");
            break;
          case Refused::kParams:
            EXPECT_EQ(refusal, tooDeep);
            break;
          case Refused::kRetVal:
            // The exact words do not matter here: there must be an error, and it must not be the
            // one for nesting.
            EXPECT_NE(refusal, "");
            EXPECT_NE(refusal, tooDeep);
            break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace values::call_reply
