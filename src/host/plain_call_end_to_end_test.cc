// Method calls answered by a host that reads plain calls straight into the component's records
// and by one that reads every request as a message value ("EXTRUN_PLAIN_CALLS" 0): the replies
// must be the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/full_component.h"
#include "host/testing/host_test_support.h"
#include "host/testing/hosted_object_fixture.h"
#include "host/testing/trace_lines.h"
#include "values/cbor_codec.h"
#include "values/message.h"
#include "wire/message_types.h"

namespace host {
namespace {

using end_to_end::HostedObjectPlatform;
using values::Bytes;
using values::Message;

const std::string kFull = EXTRUN_TEST_COMPONENT_FULL;

// One request: `body` is the encoded frame, sent as it stands, and `name` marks it in a failure.
struct Shape {
  const char* name;
  Bytes body;
};

// Encodes a method call through the ordinary message encoder. Shapes that this encoder would not
// produce are given as bytes instead.
Bytes Call(int method, Message params) {
  return values::EncodeCbor(
      Message{{"type", 2}, {"metNumber", method}, {"params", std::move(params)}});
}

// Bytes that make lost or shifted data visible: 1, 14, 27 and so on, cut to eight bits, so index
// 20 gives 261 - 256 = 5. As 13 is odd, each run of 256 bytes holds every value once before the
// pattern repeats.
Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return bytes;
}

Message Date(Message inner) { return Message{{"date", std::move(inner)}}; }

std::vector<Shape> Shapes() {
  using namespace testcomp::main_class;
  const Message binary{{"binary", values::ByteString(Bytes{0, 0xFF, 0x10})}};
  std::vector<Shape> shapes = {
      {"a changed integer and a text", Call(kDoubleFirst, {5, "a"})},
      {"no parameters for two", Call(kDoubleFirst, Message::array())},
      {"more parameters than the method has", Call(kDoubleFirst, {1, 2, 3})},
      {"negative and wide integers", Call(kDoubleFirst, {-7, 4294967297ULL})},
      {"the lowest integer", Call(kEcho, {INT64_MIN})},
      {"the highest unsigned integer", Call(kEcho, {UINT64_MAX})},
      {"an accented text beyond the plane", Call(kEcho, {"Grüße 😀"})},
      {"an empty text", Call(kEcho, {""})},
      {"a binary object", Call(kEcho, {binary})},
      {"a byte string", Call(kEcho, {values::ByteString(Bytes{1, 2, 3})})},
      {"an empty byte string", Call(kEcho, {values::ByteString(Bytes{})})},
      {"an empty object", Call(kEcho, {Message::object()})},
      {"null", Call(kEcho, {nullptr})},
      {"booleans", Call(kDoubleFirst, {true, false})},
      {"a date", Call(kEcho, {Date({{"day", 31},
                                    {"hour", 23},
                                    {"minute", 59},
                                    {"month", 12},
                                    {"second", 58},
                                    {"year", 1999}})})},
      {"a date of a year alone", Call(kEcho, {Date({{"year", 2024}})})},
      {"a date with a member of its own", Call(kEcho, {Date({{"extra", 1}, {"year", -3}})})},
      {"defaults for missing parameters", Call(kWithDefaults, {1})},
      {"a parameter the component replaces", Call(kChangeType, {"alt"})},
      {"a failing call", Call(kFail, {"x", 2})},
      {"a procedure", Call(kDescribeArgs, {1, "x"})},
      {"a method without parameters", Call(kNoParams, {1, 2})},
      {"an unknown method", Call(99, {1})},
      {"a float (not plain)", Call(kDoubleFirst, {1.5, 2})},
      {"a nested array (not plain)", Call(kEcho, {Message::array({1, 2})})},
      {"an object of other members (not plain)", Call(kEcho, {{{"other", 1}}})},
      {"another member (not plain)",
       values::EncodeCbor(Message{{"type", 2}, {"metNumber", kEcho}, {"params", {1}}, {"x", 1}})},
      {"a method number as text (not plain)",
       values::EncodeCbor(Message{{"type", 2}, {"metNumber", "5"}, {"params", {1}}})},
      {"params that are not an array (not plain)",
       values::EncodeCbor(Message{{"type", 2}, {"metNumber", kEcho}, {"params", 4}})},
      {"no params (not plain)", values::EncodeCbor(Message{{"type", 2}, {"metNumber", kEcho}})},
      {"a binary of 100 KiB",
       Call(kEcho, {Message{{"binary", values::ByteString(Pattern(100 * 1024))}}})},
      {"a byte string of 2 MiB", Call(kDoubleFirst, {values::ByteString(Pattern(2 << 20)), 1})},
      {"a text of 70,000 letters", Call(kChangeType, {std::string(70000, 'q')})},
      // Once a large block is kept, a large byte string is copied for its record as it arrives.
      {"a byte string of 2 MiB echoed", Call(kEcho, {values::ByteString(Pattern(2 << 20))})},
      {"a byte string of 2 MiB echoed again", Call(kEcho, {values::ByteString(Pattern(2 << 20))})},
      {"a binary of 2 MiB after a text",
       Call(kDescribeArgs, {"t", Message{{"binary", values::ByteString(Pattern(2 << 20))}}})},
      {"a byte string of 2 MiB the component replaces",
       Call(kChangeType, {values::ByteString(Pattern(2 << 20))})},
      {"a failing call with a byte string of 2 MiB",
       Call(kFail, {values::ByteString(Pattern(2 << 20))})},
      // Written by hand: members in another order, a head wider than needed, lengths left open.
      {"members in another order",
       {0xA3, 0x66, 'p',  'a', 'r', 'a', 'm', 's', 0x81, 0x01, 0x64, 't', 'y', 'p',
        'e',  0x02, 0x69, 'm', 'e', 't', 'N', 'u', 'm',  'b',  'e',  'r', 0x05}},
      {"a wide head (not plain)",
       {0xA3, 0x64, 't', 'y',  'p',  'e', 0x02, 0x69, 'm', 'e', 't', 'N',  'u',  'm',
        'b',  'e',  'r', 0x05, 0x66, 'p', 'a',  'r',  'a', 'm', 's', 0x81, 0x18, 0x07}},
      {"an indefinite array (not plain)",
       {0xA3, 0x64, 't',  'y',  'p', 'e', 0x02, 0x69, 'm', 'e', 't',  'N',  'u', 'm', 'b',
        'e',  'r',  0x06, 0x66, 'p', 'a', 'r',  'a',  'm', 's', 0x9F, 0x61, 'z', 0xFF}},
  };
  // More parameters than any method may have: those past the most are only checked.
  Message many = Message::array();
  for (int i = 0; i < 2100; ++i) many.push_back(i);
  shapes.push_back({"2,100 parameters to a method of two", Call(kDoubleFirst, many)});
  shapes.push_back({"2,100 parameters to a method of none", Call(kNoParams, many)});
  many.push_back(0.5);
  shapes.push_back({"a float after 2,100 parameters (not plain)", Call(kDoubleFirst, many)});
  for (int kind = kMakeEmpty; kind <= kMakeEmptyBinary + 1; ++kind) {
    shapes.push_back({"made value", Call(kMakeValue, {kind})});
  }
  return shapes;
}

// Sends every shape to an object of `className` on a host with plain calls and on one without,
// and compares the replies byte for byte.
void ExpectSameReplies(
    const std::string& library, const std::string& className, const std::vector<Shape>& shapes,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& plainSettings = {}) {
  HostedObjectPlatform plain(library, 1, plainSettings);
  HostedObjectPlatform general(library, 1, {{"EXTRUN_PLAIN_CALLS", "0"}});
  ASSERT_TRUE(plain.initReply);
  ASSERT_TRUE(general.initReply);
  peer::ObjectPeer plainObject = plain.Create(className);
  peer::ObjectPeer generalObject = general.Create(className);
  ASSERT_TRUE(plainObject.description);
  ASSERT_TRUE(generalObject.description);
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    ASSERT_TRUE(plainObject.objectConn->WriteFrame(shape.body));
    ASSERT_TRUE(generalObject.objectConn->WriteFrame(shape.body));
    const std::optional<Bytes> fromPlain = plainObject.objectConn->ReadFrame();
    const std::optional<Bytes> fromGeneral = generalObject.objectConn->ReadFrame();
    ASSERT_TRUE(fromGeneral);
    ASSERT_TRUE(fromPlain);
    EXPECT_EQ(*fromPlain, *fromGeneral)
        << values::DumpCompact(values::DecodeCbor(fromPlain->data(), fromPlain->size()))
               .substr(0, 300)
        << "\n"
        << values::DumpCompact(values::DecodeCbor(fromGeneral->data(), fromGeneral->size()))
               .substr(0, 300);
  }
}

TEST(PlainCallTest, RepliesAreTheBytesOfTheGeneralPath) {
  ExpectSameReplies(kFull, "Main", Shapes());
}

// Once the component has ended (a finish request), calls no longer reach it: both routes answer
// them as failed, with the request's own parameters.
TEST(PlainCallTest, CallsAfterTheComponentEndedAreTheBytesOfTheGeneralPath) {
  std::vector<Shape> shapes = {
      {"the finish request", values::EncodeCbor(Message{{"type", wire::kFinishType}})}};
  for (Shape& shape : Shapes()) shapes.push_back(std::move(shape));
  ExpectSameReplies(kFull, "Main", shapes);
}

// Strict mode checks every buffer a record holds, those copied as their frame arrived too.
TEST(PlainCallTest, StrictHostRepliesAreTheBytesOfTheGeneralPath) {
  ExpectSameReplies(kFull, "Main", Shapes(), {{"EXTRUN_STRICT", "1"}});
}

// The component written in C: its own buffers, and a narrow text the encoder refuses.
TEST(PlainCallTest, RepliesOfTheComponentInCAreTheBytesOfTheGeneralPath) {
  // This component numbers its methods itself; the constants of main_class are visible only inside
  // Shapes().
  constexpr int kEcho = 0;
  constexpr int kBadNarrow = 1;
  // The sizes lie far apart, from 300 bytes to 3 << 20, which is 3,145,728.
  const std::vector<Shape> shapes = {
      {"an integer", Call(kEcho, {-3})},
      {"a text", Call(kEcho, {"Grüße 😀"})},
      {"a binary object", Call(kEcho, {Message{{"binary", values::ByteString(Pattern(300))}}})},
      {"a large byte string", Call(kEcho, {values::ByteString(Pattern(3 << 20))})},
      {"a narrow text that is not UTF-8", Call(kBadNarrow, Message::array())},
  };
  ExpectSameReplies(EXTRUN_TEST_COMPONENT_C_ECHO, "CEcho", shapes);
}

// A traced host takes the plain route too, and its trace shows what that route did: the lines of
// each request and its reply are those of a traced host that takes the general route.
TEST(PlainCallTest, TracedHostWritesTheTraceOfTheGeneralPath) {
  end_to_end::TraceDirectory plainTraces;
  end_to_end::TraceDirectory generalTraces;
  ASSERT_FALSE(plainTraces.Path().empty() || generalTraces.Path().empty());
  std::vector<Shape> shapes;
  for (Shape& shape : Shapes()) {
    // The trace of the largest shapes is long, and says nothing the others do not.
    if (shape.body.size() < 200 * 1024) shapes.push_back(std::move(shape));
  }
  struct Route {
    const char* name;
    const end_to_end::TraceDirectory& traces;
    std::optional<std::string> plainCalls;
    std::vector<std::string> lines;
  };
  Route routes[] = {{"plain", plainTraces, std::nullopt, {}}, {"general", generalTraces, "0", {}}};
  for (Route& route : routes) {
    SCOPED_TRACE(route.name);
    HostedObjectPlatform host(kFull, 1,
                              {route.traces.Variable(), {"EXTRUN_PLAIN_CALLS", route.plainCalls}});
    ASSERT_TRUE(host.initReply);
    peer::ObjectPeer object = host.Create("Main");
    ASSERT_TRUE(object.description);
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(shape.name);
      ASSERT_TRUE(object.objectConn->WriteFrame(shape.body));
      ASSERT_TRUE(object.objectConn->ReadFrame());
    }
    object.objectConn.reset();
    ASSERT_TRUE(host.WaitForCount(0));
    const std::vector<std::string> lines = end_to_end::ReadLines(
        route.traces.ObjectTrace(host.Platform().Host().Pid(),
                                 values::ToUInt64(values::Member(*object.description, "cls_id"))));
    // From the first request on: the lines before it tell how the channels were connected.
    const Bytes& first = shapes.front().body;
    const std::string firstLine =
        values::DumpCompact(values::DecodeCbor(first.data(), first.size()));
    const auto from = std::find(lines.begin(), lines.end(), firstLine);
    ASSERT_NE(from, lines.end());
    route.lines.assign(from, lines.end());
  }
  ASSERT_EQ(routes[0].lines.size(), routes[1].lines.size());
  for (std::size_t i = 0; i < routes[0].lines.size(); ++i) {
    const std::string& plain = routes[0].lines[i];
    const std::string& general = routes[1].lines[i];
    EXPECT_TRUE(plain == general) << "line " << i << "\n"
                                  << plain.substr(0, 300) << "\n"
                                  << general.substr(0, 300);
  }
}

}  // namespace
}  // namespace host
