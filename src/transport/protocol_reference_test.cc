// The protocol reference (docs/protocol.md) against the code: every message type constant the
// host has must have its section there and its row in the table of type numbers by channel,
// every section must name a type the host has, and every example frame and value encoding shown
// must be what the host's encoder writes. Against a running host (the built extrun, the platform
// peer and the full test component on real sockets): the parameter lists of the call-backs and
// whether they wait for an answer, what each application type does, and the replies after
// finish, each as its table in the reference states it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "components/full_component.h"
#include "host/testing/hosted_object_fixture.h"
#include "peer/platform.h"
#include "values/cbor_codec.h"
#include "values/message.h"

namespace transport {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  EXPECT_TRUE(file) << "cannot read " << path;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Every `constexpr <integer type> kName = <number>;` of a header, by name: by default the
// host's message type header.
std::map<std::string, std::int64_t> TypeConstants(
    const std::string& path = EXTRUN_MESSAGE_TYPES_HEADER) {
  static const std::regex kConstant(R"(constexpr\s+[\w:]+\s+(k\w+)\s*=\s*(-?\d+)\s*;)");
  std::map<std::string, std::int64_t> constants;
  const std::string text = ReadFile(path);
  for (auto match = std::sregex_iterator(text.begin(), text.end(), kConstant);
       match != std::sregex_iterator(); ++match) {
    constants[(*match)[1].str()] = std::stoll((*match)[2].str());
  }
  return constants;
}

// The types that have a section of their own: headings "### Type 13: event ...".
std::set<std::int64_t> DocumentedTypes(const std::string& reference) {
  static const std::regex kHeading(R"((?:^|\n)#{2,6} Type (\d+):)");
  std::set<std::int64_t> types;
  for (auto match = std::sregex_iterator(reference.begin(), reference.end(), kHeading);
       match != std::sregex_iterator(); ++match) {
    types.insert(std::stoll((*match)[1].str()));
  }
  return types;
}

std::string Hex(const values::Bytes& bytes) {
  std::string text;
  char digits[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    if (!text.empty()) text += ' ';
    text += digits;
  }
  return text;
}

// A frame as the host writes it: the length, little-endian, then the CBOR body.
values::Bytes Frame(const values::Message& message) {
  const values::Bytes body = values::EncodeCbor(message);
  const auto length = static_cast<std::uint32_t>(body.size());
  values::Bytes frame{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                      static_cast<std::uint8_t>(length >> 16),
                      static_cast<std::uint8_t>(length >> 24)};
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

class ProtocolReferenceTest : public testing::Test {
 protected:
  const std::string reference = ReadFile(EXTRUN_PROTOCOL_REFERENCE);
};

TEST_F(ProtocolReferenceTest, EveryTypeOfTheCodeHasItsSection) {
  const std::map<std::string, std::int64_t> constants = TypeConstants();
  ASSERT_GE(constants.size(), 30u) << "the type constants were not found";
  const std::set<std::int64_t> documented = DocumentedTypes(reference);
  for (const auto& [name, type] : constants) {
    EXPECT_TRUE(documented.count(type) == 1)
        << name << " = " << type << " has no \"### Type " << type << ": ...\" section in "
        << EXTRUN_PROTOCOL_REFERENCE;
  }
}

TEST_F(ProtocolReferenceTest, EverySectionNamesATypeOfTheCode) {
  std::set<std::int64_t> known;
  for (const auto& [name, type] : TypeConstants()) known.insert(type);
  for (std::int64_t type : DocumentedTypes(reference)) {
    EXPECT_TRUE(known.count(type) == 1)
        << "the reference has a section for type " << type << ", which the host does not know";
  }
}

// The platform side names the numbers from the header its vocabulary comes from; a name both
// sides have must mean the same number.
TEST_F(ProtocolReferenceTest, ThePlatformSideUsesTheHostsNumbers) {
  const std::map<std::string, std::int64_t> host = TypeConstants();
  int shared = 0;
  for (const auto& [name, value] : TypeConstants(EXTRUN_PEER_PROTOCOL_HEADER)) {
    const auto found = host.find(name);
    if (found == host.end()) continue;
    ++shared;
    EXPECT_EQ(value, found->second) << name;
  }
  EXPECT_GE(shared, 30);
}

// ```frame blocks: the message as compact JSON with sorted keys, then the whole frame in hex.
// (The answers to call-backs among them have types of the platform's choosing.)
TEST_F(ProtocolReferenceTest, ExampleFramesAreWhatTheHostWrites) {
  static const std::regex kBlock("```frame\\n([^\\n]*)\\n([^\\n]*)\\n```");
  int examples = 0;
  for (auto match = std::sregex_iterator(reference.begin(), reference.end(), kBlock);
       match != std::sregex_iterator(); ++match, ++examples) {
    const std::string json = (*match)[1].str();
    SCOPED_TRACE(json);
    const values::Message message = values::ParseJsonText(json);
    EXPECT_EQ(values::DumpCompact(message), json) << "write the example as the host traces it";
    EXPECT_EQ(Hex(Frame(message)), (*match)[2].str());
  }
  EXPECT_GE(examples, 20);
}

// A value of the table of encodings: JSON, or one of the numbers JSON has no text for.
values::Message TableValue(const std::string& text) {
  if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (text == "Infinity") return std::numeric_limits<double>::infinity();
  return values::ParseJsonText(text);
}

// Rows "| `<value>` | `<hex>` |" of the table of value encodings.
TEST_F(ProtocolReferenceTest, ValueEncodingsAreWhatTheHostWrites) {
  static const std::regex kRow("\\n\\| `([^`]+)` \\| `([0-9A-F ]+)` \\|");
  int rows = 0;
  for (auto match = std::sregex_iterator(reference.begin(), reference.end(), kRow);
       match != std::sregex_iterator(); ++match, ++rows) {
    SCOPED_TRACE((*match)[1].str());
    EXPECT_EQ(Hex(values::EncodeCbor(TableValue((*match)[1].str()))), (*match)[2].str());
  }
  EXPECT_GE(rows, 8);
}

// The text under the heading line `heading`, up to the next heading of the same or a higher
// level.
std::string Section(const std::string& reference, const std::string& heading) {
  const std::size_t start = reference.find("\n" + heading + "\n");
  EXPECT_NE(start, std::string::npos) << "the reference has no heading \"" << heading << "\"";
  if (start == std::string::npos) return "";
  const std::size_t level = heading.find(' ');
  std::size_t end = start + heading.size() + 1;
  while ((end = reference.find("\n#", end + 1)) != std::string::npos) {
    const std::size_t hashes = reference.find_first_not_of('#', end + 1) - (end + 1);
    if (hashes <= level) break;
  }
  return reference.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows of the tables of `section` whose first cell starts with a digit, each as its cells.
std::vector<std::vector<std::string>> NumberedRows(const std::string& section) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(section);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() < 4 || line.front() != '|' || line.back() != '|') continue;
    std::vector<std::string> cells;
    std::istringstream parts(line.substr(1, line.size() - 2));
    std::string cell;
    while (std::getline(parts, cell, '|')) cells.push_back(Trimmed(cell));
    if (!cells.empty() && !cells[0].empty() &&
        std::isdigit(static_cast<unsigned char>(cells[0][0])) != 0) {
      rows.push_back(cells);
    }
  }
  return rows;
}

// Every integer written in `text`.
std::vector<std::int64_t> Integers(const std::string& text) {
  static const std::regex kInteger(R"(-?\d+)");
  std::vector<std::int64_t> numbers;
  for (auto match = std::sregex_iterator(text.begin(), text.end(), kInteger);
       match != std::sregex_iterator(); ++match) {
    numbers.push_back(std::stoll(match->str()));
  }
  return numbers;
}

const char kFromPlatform[] = "\u2192";  // →
const char kFromHost[] = "\u2190";      // ←

// "<type> <channel> <arrow>" for every type constant of the host's header, from the comment
// that heads its group ("// Object channel, host to platform: ..."). A message for "any
// channel" goes on the channels the host reads: control and object.
std::set<std::string> PlacementsInTheCode() {
  static const std::regex kGroup(R"(^// (\w+) channel, (platform to host|host to platform))");
  static const std::regex kConstant(R"(constexpr\s+[\w:]+\s+k\w+\s*=\s*(-?\d+)\s*;)");
  std::set<std::string> placements;
  std::vector<std::string> channels;
  std::string arrow;
  std::istringstream lines(ReadFile(EXTRUN_MESSAGE_TYPES_HEADER));
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, match, kGroup)) {
      std::string channel = match[1].str();
      std::transform(channel.begin(), channel.end(), channel.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      channels = channel == "any" ? std::vector<std::string>{"control", "object"}
                                  : std::vector<std::string>{channel};
      arrow = match[2].str() == "platform to host" ? kFromPlatform : kFromHost;
    } else if (std::regex_search(line, match, kConstant)) {
      for (const std::string& channel : channels) {
        placements.insert(match[1].str() + " " + channel + " " + arrow);
      }
    }
  }
  return placements;
}

TEST_F(ProtocolReferenceTest, TheTableOfTypeNumbersPlacesEveryTypeWhereTheCodeHasIt) {
  const std::string section = Section(reference, "## Type numbers by channel");
  const char* const kChannels[] = {"control", "object", "callback"};
  std::set<std::string> documented;
  for (const std::vector<std::string>& row : NumberedRows(section)) {
    SCOPED_TRACE(row[0]);
    ASSERT_EQ(row.size(), 4u) << "a row has the type and one cell per channel";
    for (std::size_t column = 1; column < 4; ++column) {
      const std::string& cell = row[column];
      if (cell == "\u2014") continue;  // —
      const bool fromPlatform = cell.rfind(kFromPlatform, 0) == 0;
      EXPECT_TRUE(fromPlatform || cell.rfind(kFromHost, 0) == 0)
          << "a cell is \u2014 or starts with \u2192 or \u2190: " << cell;
      documented.insert(row[0] + " " + kChannels[column - 1] + " " +
                        (fromPlatform ? kFromPlatform : kFromHost));
    }
  }
  EXPECT_EQ(documented, PlacementsInTheCode());
}

using values::Message;
namespace callbacks = testcomp::callbacks_class;

const std::string kFull = EXTRUN_TEST_COMPONENT_FULL;
constexpr peer::Duration kReplyDeadline = std::chrono::seconds(10);

Message CallRequest(int method, Message params) {
  return {{"type", 2}, {"metNumber", method}, {"params", std::move(params)}};
}

std::int64_t TypeOf(const std::optional<Message>& message) {
  if (!message || !values::HasMember(*message, "type")) return -1;
  return values::ToInt64(values::Member(*message, "type"));
}

// The number of elements of a list written "[a (note), {}, c]"; -1 for "none".
int DocumentedListLength(const std::string& cell) {
  if (cell == "none") return -1;
  const std::size_t open = cell.find('[');
  const std::size_t close = cell.rfind(']');
  EXPECT_TRUE(open != std::string::npos && close != std::string::npos && open < close) << cell;
  if (open == std::string::npos || close == std::string::npos || close <= open) return -2;
  int depth = 0;
  int elements = 1;
  for (std::size_t i = open + 1; i < close; ++i) {
    if (cell[i] == '(' || cell[i] == '{' || cell[i] == '[') ++depth;
    if (cell[i] == ')' || cell[i] == '}' || cell[i] == ']') --depth;
    if (cell[i] == ',' && depth == 0) ++elements;
  }
  return close == open + 1 ? 0 : elements;
}

// The call of the Callbacks class that makes each call-back.
struct CallBackMaker {
  std::int64_t type;
  int method;
  Message params;
};

// Each row of the call-back table: the message the host sends has the "params" the row lists
// (as many elements, or none), and the host waits for an answer exactly when the row says
// "yes": an answer it did not wait for would be read as the next request.
TEST_F(ProtocolReferenceTest, EachCallBackCarriesTheParametersTheReferenceLists) {
  using namespace callbacks;
  const Message none = Message::array();
  const std::vector<CallBackMaker> makers = {
      {60, kReportError, {1, "Source", "Description", 2}},
      {62, kReadValue, {"Key", "old", -1}},
      {64, kWriteValue, {"Key", 1}},
      {66, kSetProfileName, {"Profile"}},
      {68, kSetEventQueueDepth, {10}},
      {70, kGetEventQueueDepth, none},
      {72, kClearEventQueue, none},
      {73, kShowStatusText, {"Status"}},
      {74, kClearStatusText, none},
      {75, kShowAlert, {"Alert"}},
      {77, kAskConfirmation, {"Proceed?", 0}},
  };
  const std::vector<std::vector<std::string>> rows =
      NumberedRows(Section(reference, "## Call-backs"));
  std::set<std::int64_t> documented;
  host::end_to_end::HostedObjectPlatform platform(kFull);
  peer::ObjectPeer object = platform.Create("Callbacks");
  ASSERT_TRUE(object.objectConn);
  for (const std::vector<std::string>& row : rows) {
    if (row.size() != 5) continue;  // the table of what the component gets
    SCOPED_TRACE("call-back " + row[0]);
    const std::int64_t type = std::stoll(row[0]);
    documented.insert(type);
    const auto maker = std::find_if(makers.begin(), makers.end(),
                                    [&](const CallBackMaker& m) { return m.type == type; });
    ASSERT_NE(maker, makers.end()) << "the test knows no call that makes this call-back";
    ASSERT_TRUE(object.objectConn->WriteMessage(CallRequest(maker->method, maker->params)));
    const std::optional<Message> callBack = object.objectConn->ReadMessage(kReplyDeadline);
    ASSERT_EQ(TypeOf(callBack), type) << (callBack ? values::DumpCompact(*callBack) : "nothing");
    const int length = DocumentedListLength(row[2]);
    if (length < 0) {
      EXPECT_FALSE(values::HasMember(*callBack, "params")) << values::DumpCompact(*callBack);
    } else {
      ASSERT_TRUE(values::HasMember(*callBack, "params")) << values::DumpCompact(*callBack);
      const Message& params = values::Member(*callBack, "params");
      ASSERT_TRUE(params.is_array()) << values::DumpCompact(*callBack);
      EXPECT_EQ(params.size(), static_cast<std::size_t>(length)) << values::DumpCompact(*callBack);
    }
    const bool answered = row[3] == "yes";
    EXPECT_TRUE(answered || row[3] == "**no**") << row[3];
    if (answered) {
      ASSERT_TRUE(object.objectConn->WriteMessage(
          {{"type", type + 1}, {"result", true}, {"value", 1}, {"len", 0}}));
    }
    EXPECT_EQ(TypeOf(object.objectConn->ReadMessage(kReplyDeadline)), 3);
    // In step: the next request gets its own reply, not an error for a stray answer.
    ASSERT_TRUE(object.objectConn->WriteMessage({{"type", 4}}));
    EXPECT_EQ(TypeOf(object.objectConn->ReadMessage(kReplyDeadline)), 5);
  }
  std::set<std::int64_t> made;
  for (const CallBackMaker& maker : makers) made.insert(maker.type);
  EXPECT_EQ(documented, made);
}

// The table of application types under init: for each value it names, for those it gives as
// examples of "every other value" and for a few more, whether the object gets a callback
// channel and what the component reads as the application type.
TEST_F(ProtocolReferenceTest, EachApplicationTypeDoesWhatTheReferenceSays) {
  const std::string section = Section(reference, "### Type 0: init (platform to host)");
  std::map<std::int64_t, bool> channelOf;
  std::optional<bool> otherValues;
  // The values the reference names, and these besides.
  constexpr std::int64_t kAlsoTried[] = {INT32_MIN, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, INT32_MAX};
  std::set<std::int64_t> examples(std::begin(kAlsoTried), std::end(kAlsoTried));
  // The table's rows: "| values | callback channel | the value |".
  std::istringstream lines(section);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("| ", 0) != 0 || line.find("the value |") == std::string::npos) continue;
    const std::size_t second = line.find(" | ");
    const std::string values = line.substr(2, second - 2);
    const bool channel = line.compare(second + 3, 5, "none:") != 0;
    for (std::int64_t value : Integers(values)) {
      examples.insert(value);
      if (values.rfind("every other value", 0) != 0) channelOf[value] = channel;
    }
    if (values.rfind("every other value", 0) == 0) otherValues = channel;
  }
  ASSERT_TRUE(otherValues) << "no row for every other value";
  ASSERT_FALSE(channelOf.empty()) << "no row for a value of its own";
  for (std::int64_t appType : examples) {
    SCOPED_TRACE("AppType " + std::to_string(appType));
    const bool channel = channelOf.count(appType) == 1 ? channelOf[appType] : *otherValues;
    host::end_to_end::HostedObjectPlatform platform(kFull, static_cast<std::int32_t>(appType));
    peer::ObjectPeer object = platform.Create("Callbacks");
    ASSERT_TRUE(object.objectConn);
    const std::optional<Message> reply = host::end_to_end::HostedObjectPlatform::Ask(
        object, CallRequest(callbacks::kDescribePlatform, Message::array()), kReplyDeadline);
    ASSERT_EQ(TypeOf(reply), 3);
    EXPECT_EQ(values::Member(*reply, "retVal"), Message("1.0.0||" + std::to_string(appType)));
    // The host connects the callback channel before it serves the first request, or never.
    EXPECT_EQ(object.AcceptCallback(std::chrono::milliseconds(0)), channel);
  }
}

// The table under finish: each row's request, sent after finish, gets the reply type and the
// members the row names; every request type of the object channel has its row.
TEST_F(ProtocolReferenceTest, TheRepliesAfterFinishAreTheOnesTheReferenceLists) {
  const std::map<std::int64_t, Message> requests = {
      {2, CallRequest(0, Message::array())},
      {4, {{"type", 4}}},
      {6, {{"type", 6}, {"propNumber", 0}, {"value", 1}}},
      {8, {{"type", 8}, {"propNumber", 0}}},
      {10, {{"type", 10}}},
      {18, {{"type", 18}, {"metNumber", 0}}},
      {20, {{"type", 20}, {"propNumber", 0}, {"alias", 0}}},
      {22, {{"type", 22}, {"metNumber", 0}, {"alias", 0}}},
      {24, {{"type", 24}, {"property", "Anything"}}},
      {26, {{"type", 26}, {"method", "ReportError"}}},
      {28, {{"type", 28}, {"metNumber", 0}, {"paramPos", 0}}},
  };
  static const std::regex kReply(R"(^reply (\d+))");
  static const std::regex kMember("`(\"[^\"]+\": [^`]+)`");
  host::end_to_end::HostedObjectPlatform platform(kFull);
  peer::ObjectPeer object = platform.Create("Callbacks");
  ASSERT_TRUE(object.objectConn);
  ASSERT_EQ(TypeOf(host::end_to_end::HostedObjectPlatform::Ask(object, {{"type", 10}})), 12);
  std::set<std::int64_t> documented;
  for (const std::vector<std::string>& row :
       NumberedRows(Section(reference, "### Type 10: finish (platform to host)"))) {
    SCOPED_TRACE("request " + row[0]);
    ASSERT_EQ(row.size(), 2u);
    const std::int64_t type = std::stoll(row[0]);
    documented.insert(type);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(row[1], match, kReply)) << row[1];
    const std::int64_t replyType = std::stoll(match[1].str());
    ASSERT_EQ(requests.count(type), 1u) << "the test knows no request of this type";
    const std::optional<Message> reply =
        host::end_to_end::HostedObjectPlatform::Ask(object, requests.at(type), kReplyDeadline);
    ASSERT_EQ(TypeOf(reply), replyType) << (reply ? values::DumpCompact(*reply) : "nothing");
    const std::string& cell = row[1];
    for (auto member = std::sregex_iterator(cell.begin(), cell.end(), kMember);
         member != std::sregex_iterator(); ++member) {
      const Message wanted = values::ParseJsonText("{" + (*member)[1].str() + "}");
      for (const auto& [key, value] : wanted.items()) {
        ASSERT_TRUE(values::HasMember(*reply, key)) << key << " in " << values::DumpCompact(*reply);
        EXPECT_EQ(values::Member(*reply, key), value) << key;
      }
    }
  }
  std::set<std::int64_t> requestTypes;
  for (const std::string& placement : PlacementsInTheCode()) {
    if (placement.find(std::string(" object ") + kFromPlatform) == std::string::npos) continue;
    const std::int64_t type = std::stoll(placement);
    if (type != 39) requestTypes.insert(type);  // a chunk is no request of its own
  }
  EXPECT_EQ(documented, requestTypes);
}

}  // namespace
}  // namespace transport
