#include "tool/command_line.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tool/tool_error.h"

namespace tool {
namespace {

using namespace std::chrono_literals;

TEST(ToolCommandLineTest, DefaultsWithoutOptions) {
  const CommandLine line = ParseCommandLine({"describe", "lib.so", "Greeter"});
  EXPECT_EQ(line.command, "describe");
  EXPECT_EQ(line.operands, (std::vector<std::string>{"lib.so", "Greeter"}));
  EXPECT_FALSE(line.help);
  const ToolOptions& options = line.options;
  EXPECT_EQ(options.host.program, "");
  EXPECT_EQ(options.host.appType, 1);
  EXPECT_EQ(options.host.platformVersion, "1.0.0");
  EXPECT_EQ(options.host.timeout, 10s);
  EXPECT_FALSE(options.host.trace);
  EXPECT_TRUE(options.host.strict);
  EXPECT_EQ(options.waitEvents, 0ms);
  EXPECT_TRUE(options.answers.confirm);
  EXPECT_TRUE(options.answers.alertResult);
  EXPECT_EQ(options.answers.queueDepth, 0);
  EXPECT_TRUE(options.answers.storedValues.empty());
}

TEST(ToolCommandLineTest, OptionsInBothFormsAndAnywhere) {
  const CommandLine line = ParseCommandLine({"--host=/opt/extrun",
                                             "call",
                                             "lib.so",
                                             "--app-type",
                                             "2",
                                             "Counter",
                                             "Add",
                                             "-5",
                                             "--timeout",
                                             "2.5",
                                             "--wait-events=0.25",
                                             "--confirm=no",
                                             "--alert-result",
                                             "false",
                                             "--value",
                                             "A=@hex:01",
                                             "--value=B=\"x=y\"",
                                             "--queue-depth",
                                             "-3",
                                             "--platform-version",
                                             "8.3",
                                             "--locale",
                                             "de_DE",
                                             "--lang-code",
                                             "de",
                                             "--trace",
                                             "--no-strict",
                                             "--",
                                             "--not-an-option"});
  EXPECT_EQ(line.command, "call");
  EXPECT_EQ(line.operands,
            (std::vector<std::string>{"lib.so", "Counter", "Add", "-5", "--not-an-option"}));
  const ToolOptions& options = line.options;
  EXPECT_EQ(options.host.program, "/opt/extrun");
  EXPECT_EQ(options.host.appType, 2);
  EXPECT_EQ(options.host.platformVersion, "8.3");
  EXPECT_EQ(options.host.locale, "de_DE");
  EXPECT_EQ(options.host.languageCode, "de");
  EXPECT_EQ(options.host.timeout, 2500ms);
  EXPECT_TRUE(options.host.trace);
  EXPECT_FALSE(options.host.strict);
  EXPECT_EQ(options.waitEvents, 250ms);
  EXPECT_FALSE(options.answers.confirm);
  EXPECT_FALSE(options.answers.alertResult);
  EXPECT_EQ(options.answers.queueDepth, -3);
  EXPECT_EQ(options.answers.storedValues.at("A"), values::ByteString(values::Bytes{1}));
  EXPECT_EQ(options.answers.storedValues.at("B"), "x=y");
}

// The second list lacks the three operands call requires, yet parses, since help returns before
// operands are counted.
TEST(ToolCommandLineTest, HelpNeedsNoCommand) {
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);
  EXPECT_TRUE(ParseCommandLine({"call", "-h"}).help);
}

TEST(ToolCommandLineTest, VersionNeedsNoCommand) {
  const CommandLine line = ParseCommandLine({"--version"});
  EXPECT_TRUE(line.version);
  EXPECT_FALSE(line.help);
  EXPECT_FALSE(ParseCommandLine({"classes", "lib.so"}).version);
}

// The flag is tried after and before the command word, since it is checked against the command
// only once all arguments are read.
TEST(ToolCommandLineTest, NamesGoWithClassesAndDescribe) {
  EXPECT_TRUE(ParseCommandLine({"classes", "--names", "lib.so"}).options.namesOnly);
  EXPECT_TRUE(ParseCommandLine({"--names", "describe", "lib.so", "Greeter"}).options.namesOnly);
  EXPECT_FALSE(ParseCommandLine({"classes", "lib.so"}).options.namesOnly);
}

TEST(ToolCommandLineTest, CallGoesWithCheck) {
  EXPECT_TRUE(ParseCommandLine({"check", "lib.so", "--call", "Counter"}).options.callMethods);
  EXPECT_TRUE(ParseCommandLine({"check", "lib.so"}).options.callMethods);
  EXPECT_FALSE(ParseCommandLine({"check", "--no-call", "lib.so"}).options.callMethods);
  EXPECT_FALSE(ParseCommandLine({"check", "lib.so"}).options.seed.has_value());
  EXPECT_EQ(ParseCommandLine({"check", "--seed", "42", "lib.so"}).options.seed, 42u);
  const CommandLine shell = ParseCommandLine({"shell", "lib.so", "Counter"});
  EXPECT_EQ(shell.command, "shell");
  EXPECT_EQ(shell.operands, (std::vector<std::string>{"lib.so", "Counter"}));
}

TEST(ToolCommandLineTest, RefusesWhatCannotBeUsed) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate", "lib.so"}, "unknown command frobnicate"},
      {{"classes"}, "usage: extrun-platform [OPTIONS] classes LIB"},
      {{"classes", "a.so", "b.so"}, "usage: extrun-platform [OPTIONS] classes LIB"},
      {{"set", "lib.so", "Counter", "Value"},
       "usage: extrun-platform [OPTIONS] set LIB CLASS PROPERTY VALUE"},
      {{"--frob", "classes", "lib.so"}, "unknown option --frob"},
      {{"classes", "lib.so", "--timeout"}, "--timeout needs a value"},
      {{"--timeout", "0", "classes", "lib.so"}, "--timeout needs a number of seconds above 0"},
      {{"--wait-events=-1", "classes", "lib.so"}, "--wait-events needs a number of seconds"},
      {{"--app-type", "two", "classes", "lib.so"}, "--app-type needs an integer, not \"two\""},
      {{"--confirm=maybe", "classes", "lib.so"}, "--confirm needs yes or no, not \"maybe\""},
      {{"--value", "noequals", "classes", "lib.so"}, "--value needs NAME=VALUE"},
      {{"--value", "A=World", "classes", "lib.so"}, "--value A: not a JSON value: World"},
      {{"--trace=yes", "classes", "lib.so"}, "--trace takes no value"},
      {{"--no-strict=1", "call", "lib.so", "Main", "Add"}, "--no-strict takes no value"},
      {{"--version=8.3", "classes", "lib.so"}, "--version takes no value"},
      {{"--names=yes", "classes", "lib.so"}, "--names takes no value"},
      {{"--names", "get", "lib.so", "Counter", "Value"},
       "--names goes with classes and describe only"},
      {{"--call=yes", "check", "lib.so"}, "--call takes no value"},
      {{"--call", "call", "lib.so", "Counter", "Add"}, "--call and --no-call go with check only"},
      {{"--no-call", "describe", "lib.so", "Counter"}, "--call and --no-call go with check only"},
      {{"--seed", "-1", "check", "lib.so"}, "--seed needs an integer, not \"-1\""},
      {{"--seed", "7", "classes", "lib.so"}, "--seed goes with check only"},
      {{"shell", "lib.so"}, "usage: extrun-platform [OPTIONS] shell LIB CLASS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    try {
      ParseCommandLine(c.arguments);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace tool
