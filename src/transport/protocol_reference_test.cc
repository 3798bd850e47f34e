// The protocol reference (docs/protocol.md) against the code: every message type constant the
// host has must have its section there, every section must name a type the host has, and every
// example frame and value encoding shown must be what the host's encoder writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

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

// The platform side keeps its own copy of the vocabulary; a name both sides have must mean the
// same number.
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

}  // namespace
}  // namespace transport
