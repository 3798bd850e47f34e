/*
 * Pins down how the host reads its arguments: single host ids, the pair of channel name and id,
 * and the two information flags. Ids go from a table straight into ParseHostId; command lines go
 * through Parse, which puts a program name in front as a real argv has. The last test ties both
 * parsers together, since a call that is no information request because it has two arguments must
 * still be read as a channel call.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {
namespace {

constexpr std::uint64_t kMax = UINT64_MAX;

struct HostIdCase {
  const char* name;
  const char* text;
  // std::nullopt stands for text that must be refused, which keeps a refusal apart from a parsed
  // 0.
  std::optional<std::uint64_t> expected;
};

TEST(ParseHostIdTest, ReadsLikeStrtoullInBaseTen) {
  // The limit applies to the digits before the minus negates them: -18446744073709551615 gives
  // 2^64 - (2^64 - 1) = 1, while -18446744073709551616 is refused instead of wrapping to 0.
  const HostIdCase kCases[] = {
      {"plain", "7", 7},
      {"zero", "0", 0},
      {"leading white space", " \t\n7", 7},
      {"plus sign", "+7", 7},
      {"letters after the digits", "7abc", 7},
      {"white space after the digits", "7 8", 7},
      {"hexadecimal prefix is a zero", "0x10", 0},
      {"leading zeros", "0007", 7},
      {"largest value", "18446744073709551615", kMax},
      {"minus wraps modulo 2^64", "-1", kMax},
      {"minus of the largest value", "-18446744073709551615", 1},
      {"one past 64 bits", "18446744073709551616", std::nullopt},
      {"minus one past 64 bits", "-18446744073709551616", std::nullopt},
      {"far past 64 bits", "99999999999999999999999", std::nullopt},
      {"empty", "", std::nullopt},
      {"white space only", "   ", std::nullopt},
      {"sign only", "-", std::nullopt},
      {"two signs", "+-7", std::nullopt},
      {"letters first", "abc7", std::nullopt},
      {"white space between sign and digits", "- 7", std::nullopt},
  };
  for (const HostIdCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseHostId(c.text), c.expected);
  }
}

TEST(ParseHostIdTest, EmbeddedZeroEndsTheNumber) {
  // The explicit length 4 keeps the zero byte and the '3' behind it in the string; without it the
  // constructor would stop after "12". An octal escape takes at most three digits, so the '3' is a
  // character of its own.
  EXPECT_EQ(ParseHostId(std::string("12\0003", 4)), 12u);
}

std::optional<CommandLine> Parse(const std::vector<const char*>& arguments) {
  std::vector<const char*> argv = {"extrun"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The count includes the program name, and no null pointer follows the last element, so the
  // parser has to go by argc.
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(ParseCommandLineTest, TakesTheChannelNameAndTheId) {
  const std::optional<CommandLine> parsed = Parse({"ctl", "42"});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->controlChannelName, "ctl");
  EXPECT_EQ(parsed->hostId, 42u);
}

TEST(ParseCommandLineTest, IgnoresArgumentsAfterTheSecond) {
  // An empty channel name is accepted, and the fourth argument shows that later ones are not
  // parsed as ids.
  const std::optional<CommandLine> parsed = Parse({"", "9", "third", "not a number"});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->controlChannelName, "");
  EXPECT_EQ(parsed->hostId, 9u);
}

TEST(ParseCommandLineTest, RefusesMissingOrUnreadableArguments) {
  EXPECT_FALSE(Parse({}));
  EXPECT_FALSE(Parse({"ctl"}));
  EXPECT_FALSE(Parse({"ctl", "abc"}));
  EXPECT_FALSE(Parse({"ctl", "18446744073709551616"}));
}

struct InformationCase {
  std::vector<const char*> arguments;
  InformationRequest expected;
};

TEST(ParseInformationRequestTest, OnlyAsTheSoleArgument) {
  const InformationCase kCases[] = {
      {{"--version"}, InformationRequest::kVersion},
      {{"--help"}, InformationRequest::kHelp},
      {{}, InformationRequest::kNone},
      {{"-v"}, InformationRequest::kNone},
      {{"--version=1"}, InformationRequest::kNone},
      {{"ctl"}, InformationRequest::kNone},
      // Two arguments are a channel name and an id, whatever they look like.
      {{"--version", "7"}, InformationRequest::kNone},
      {{"ctl", "--help"}, InformationRequest::kNone},
      {{"--help", "--version", "x"}, InformationRequest::kNone},
  };
  for (const InformationCase& c : kCases) {
    std::string joined;
    // Builds the label of a failing case as the call would be typed, for example "extrun --version
    // 7".
    for (const char* argument : c.arguments) joined += std::string(" ") + argument;
    SCOPED_TRACE("extrun" + joined);
    std::vector<const char*> argv = {"extrun"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(ParseInformationRequest(static_cast<int>(argv.size()), argv.data()), c.expected);
  }
}

TEST(ParseInformationRequestTest, TwoArgumentCallsStayChannelCalls) {
  const std::optional<CommandLine> parsed = Parse({"--version", "7"});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->controlChannelName, "--version");
  EXPECT_EQ(parsed->hostId, 7u);
}

}  // namespace
}  // namespace host
