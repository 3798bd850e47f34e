// extrun-platform through its command line: the built program, the built host, the sample
// component, the full test component and the faulty component of testdata/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "extrun_version.h"
#include "peer/unique_id.h"
#include "tool/tool_process.h"
#include "values/message.h"

namespace tool {
namespace {

using testing::RunProgram;
using testing::ToolRun;

// The paths come from macros that the build has to define. They end up in expected texts too, for
// example in the replay commands that check prints.
const std::string kSample = EXTRUN_SAMPLE_COMPONENT;
const std::string kFaulty = EXTRUN_FAULTY_COMPONENT;
const std::string kFull = EXTRUN_TEST_COMPONENT_FULL;
const std::string kHostile = EXTRUN_TEST_COMPONENT_HOSTILE;

// Each call is a new run of the tool, so nothing an object holds carries over to the next call: a
// Counter set to 7 in one run reads 0 again in another. Tests that need state put their steps into
// one shell or run session.
ToolRun Tool(const std::vector<std::string>& arguments, const std::string& input = "",
             const testing::Environment& environment = {}) {
  return RunProgram(EXTRUN_PLATFORM_TOOL, arguments, input, environment);
}

// The faulty component's Chatty class writes on the host's object channel from a thread of its
// own, a data race in the host by design; a host built with ThreadSanitizer is told to let
// exactly that one pass.
testing::Environment FaultyComponentEnvironment() {
#if defined(__SANITIZE_THREAD__)
  // The variable is extended and not replaced, so options already set for the test run still reach
  // the host. An unset variable counts as empty, because building a std::string from a null
  // pointer is undefined.
  const char* options = std::getenv("TSAN_OPTIONS");
  return {{"TSAN_OPTIONS", std::string(options == nullptr ? "" : options) +
                               ":suppressions=" EXTRUN_FAULTY_COMPONENT_TSAN_SUPPRESSIONS}};
#else
  return {};
#endif
}

// Ends each element with a newline, the last one too, so the result can be compared with the whole
// output of a run. An empty list gives an empty string, not a blank line.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The name the tool gives the host in its messages: the program in $EXTRUN_HOST (a script
// around the emulator in a cross build), or extrun.
std::string HostName() {
  // An EXTRUN_HOST that is set but empty counts as not set.
  const char* chosen = std::getenv("EXTRUN_HOST");
  if (chosen == nullptr || *chosen == '\0') return "extrun";
  const std::string path = chosen;
  // Without a slash find_last_of gives npos, and npos + 1 wraps around to 0, so a bare name is
  // kept whole; "/opt/bin/host" gives "host".
  return path.substr(path.find_last_of('/') + 1);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// `text` with the component's frames of each crash report replaced by "FRAMES": their offsets
// depend on the build.
std::string MaskFrames(std::string text) {
  const std::string marker = "; in the component: ";
  // The search goes on one past the start of the marker just handled. That marker stays in the
  // text, so starting at the same place again would find it for ever.
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + 1)) {
    const std::size_t start = at + marker.size();
    const std::size_t end = text.find('\n', start);
    // Replaces up to the newline and leaves that in place, so the lines after a crash report still
    // compare. With no newline the rest of the text is replaced.
    text.replace(start, (end == std::string::npos ? text.size() : end) - start, "FRAMES");
  }
  return text;
}

TEST(PlatformToolTest, HelpAndCommandLineErrors) {
  const ToolRun help = Tool({"--help"});
  EXPECT_EQ(help.status, 0);
  // A search backwards from position 0 can match only at the very start, so the result 0 means
  // that the output begins with this text; anything else gives npos. The same prefix test is used
  // further down.
  EXPECT_EQ(help.out.rfind("Usage: extrun-platform [OPTIONS] COMMAND ARGUMENTS...\n", 0), 0u);
  EXPECT_TRUE(Contains(help.out, "@date:2024-01-15T10:30:05")) << help.out;

  // Every case must be refused while the command line is parsed, so `firstLine` is followed by the
  // same hint each time. The sample library in some of the cases keeps the operands valid, which
  // leaves one mistake per case.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* firstLine;
  };
  const Case cases[] = {
      {"no command", {}, "extrun-platform: no command given"},
      {"unknown command", {"list", kSample}, "extrun-platform: unknown command list"},
      {"too few operands",
       {"call", kSample, "Greeter"},
       "extrun-platform: usage: extrun-platform [OPTIONS] call LIB CLASS METHOD [VALUE...]"},
      {"unknown option",
       {"--bogus", "classes", kSample},
       "extrun-platform: unknown option --bogus"},
      {"bad option value",
       {"--confirm=maybe", "classes", kSample},
       "extrun-platform: --confirm needs yes or no, not \"maybe\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = Tool(c.arguments);
    // Status 2 sets a command line mistake apart from a command that ran and failed, which gives
    // 1. Standard output stays empty, so a program reading it gets no stray text.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, Lines({c.firstLine, "Try 'extrun-platform --help' for more information."}));
  }
}

TEST(PlatformToolTest, ClassesListsTheSampleClassesAndAttachType) {
  const ToolRun run = Tool({"classes", kSample});
  EXPECT_EQ(run.status, 0) << run.err;
  // The heading shows the list in one piece, with the names joined by a bar; the indented lines
  // show the same list split up. A wrong split would show as a difference between the two.
  EXPECT_EQ(run.out,
            Lines({"class list \"Greeter|Counter\", attach type 2", "  Greeter", "  Counter"}));
  EXPECT_EQ(run.err, "");
}

TEST(PlatformToolTest, VersionIsTheProjectVersion) {
  const ToolRun run = Tool({"--version"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The version comes from the same macro the tool prints, so the test needs no change when the
  // number does, but test and tool have to be built with the same header.
  EXPECT_EQ(run.out, Lines({std::string("extrun-platform ") + EXTRUN_VERSION}));
  EXPECT_EQ(run.err, "");
}

// What shell completion asks: the names alone.
TEST(PlatformToolTest, NamesOfClassesAndMembers) {
  const ToolRun classes = Tool({"classes", "--names", kSample});
  EXPECT_EQ(classes.status, 0) << classes.err;
  EXPECT_EQ(classes.out, Lines({"Greeter", "Counter"}));
  EXPECT_EQ(classes.err, "");

  const ToolRun members = Tool({"describe", "--names", kSample, "Greeter"});
  EXPECT_EQ(members.status, 0) << members.err;
  // Each member takes two lines, the name and then the alias, both behind the same word for its
  // kind. Three methods and three properties therefore give 12 lines. A completion can offer
  // either name, since call and get accept both.
  EXPECT_EQ(members.out,
            Lines({"method Greet", "method Grüßen", "method AddDays", "method TageAddieren",
                   "method ReverseBytes", "method BytesUmkehren", "property Greeting",
                   "property Gruß", "property LastGreeting", "property LetzterGruß",
                   "property Language", "property Sprache"}));
  EXPECT_EQ(members.err, "");
}

TEST(PlatformToolTest, DescribeShowsMembersWithDefaults) {
  const ToolRun greeter = Tool({"describe", kSample, "Greeter"});
  EXPECT_EQ(greeter.status, 0) << greeter.err;
  // Columns are as wide as their longest entry plus two spaces, counted in characters and not in
  // bytes. "BytesUmkehren" has 13 characters, so the alias column takes 15; "Grüßen" is 8 bytes in
  // UTF-8 but 6 characters, and is followed by 9 spaces. Counting bytes would shift the rows with
  // umlauts.
  EXPECT_EQ(greeter.out,
            Lines({"Greeter: extension \"Greeter\", version 100, event queue depth 0",
                   "Methods (3):", "  No  Name          Alias          Parameters    Returns",
                   "   0  Greet         Grüßen         p0, p1 = \"!\"  yes",
                   "   1  AddDays       TageAddieren   p0, p1 = 1    yes",
                   "   2  ReverseBytes  BytesUmkehren  p0            yes",
                   "Properties (3):", "  No  Name          Alias        Read  Write",
                   "   0  Greeting      Gruß         yes   yes",
                   "   1  LastGreeting  LetzterGruß  yes   no",
                   "   2  Language      Sprache      yes   no"}));

  // Members the description leaves out are counted in the headings.
  const ToolRun main = Tool({"describe", kFull, "Main"});
  EXPECT_EQ(main.status, 0) << main.err;
  // 14 of 15 means that one method has no name. It is still counted, as the numbers of the methods
  // come from the component and must not move.
  EXPECT_TRUE(Contains(main.out, "Methods (14 of 15 listed; the others lack a name):")) << main.out;
  EXPECT_TRUE(Contains(main.out, "p0, p1 = 10, p2 = \"défaut\"")) << main.out;
}

TEST(PlatformToolTest, CallPrintsReturnValueAndParameters) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // The whole of standard output. Reset prints nothing because it has neither a return value nor
    // parameters.
    std::string out;
  };
  // The params line shows the parameters as they stand after the call: Greet given one value
  // prints two, the second being its default, and Exchange given 5 prints the 0 that a new Counter
  // held. The date case crosses a leap day: 31 January 2024 plus 29 days is 29 February, plus 30
  // is 1 March. In base64 "AQID" is the bytes 01 02 03, so both binary cases reverse three bytes.
  // Binary goes out as upper-case hex whichever way it came in.
  const Case cases[] = {
      {"text with a default filled in",
       {"Greeter", "Greet", "\"World\""},
       Lines({"return value: \"Hello, World!\"", "params: [\"World\",\"!\"]"})},
      {"by the alias name and the number",
       {"Greeter", "Grüßen", "\"Welt\"", "\"?\""},
       Lines({"return value: \"Hello, Welt?\"", "params: [\"Welt\",\"?\"]"})},
      {"by number",
       {"Greeter", "0", "\"A\""},
       Lines({"return value: \"Hello, A!\"", "params: [\"A\",\"!\"]"})},
      {"date",
       {"Greeter", "AddDays", "@date:2024-01-31T10:30:05", "30"},
       Lines({"return value: @date:2024-03-01T10:30:05",
              "params: [\"@date:2024-01-31T10:30:05\",30]"})},
      {"binary in hex",
       {"Greeter", "ReverseBytes", "@hex:00ff10"},
       Lines({"return value: @hex:10FF00", "params: [\"@hex:00FF10\"]"})},
      {"binary in base64",
       {"Greeter", "ReverseBytes", "@base64:AQID"},
       Lines({"return value: @hex:030201", "params: [\"@hex:010203\"]"})},
      {"parameter by reference", {"Counter", "Exchange", "5"}, Lines({"params: [0]"})},
      {"procedure without parameters", {"Counter", "Reset"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{"call", kSample};
    // The case's arguments follow the library, so each case starts with its class name.
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolRun run = Tool(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
}

TEST(PlatformToolTest, GetAndSetProperties) {
  // "Gruß" is the alias of Greeting, and "Hello" is what a new Greeter holds, since nothing was
  // set in this run.
  const ToolRun get = Tool({"get", kSample, "Greeter", "Gruß"});
  EXPECT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(get.out, "\"Hello\"\n");

  // The value read back after the write is printed.
  const ToolRun set = Tool({"set", kSample, "Counter", "Value", "7"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "7\n");
  EXPECT_EQ(set.err, "");

  // The component refuses the value and says why through its error report.
  const ToolRun refused = Tool({"set", kSample, "Counter", "Value", "\"x\""});
  // A refused write leaves two lines: the component's own report, which arrives during the write,
  // and then the tool's verdict once the answer is in. Scripts can rely on the status 1 alone.
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            Lines({"error report: Counter: Value must be a 32-bit integer (code 0, scode 0)",
                   "extrun-platform: writing Value failed: the component answered false"}));
}

// Members are taken from the description: what it does not list, or cannot be written or read,
// is refused before any request goes out on the object channel.
TEST(PlatformToolTest, MembersOutsideTheDescriptionAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
  };
  // The cases go through each way of naming a member: by name, by a number one past the last, by a
  // negative number, and inside a run script. The messages name a member by its main name even
  // when the alias was typed, as "Läuft" is told as Ticking. For Nameless, method 1 is refused
  // although the component has it, because its description lacks a complete entry for it.
  const Case cases[] = {
      {"method by name",
       {"call", kSample, "Greeter", "Wave"},
       "extrun-platform: Greeter has no method \"Wave\" (its methods: 0 Greet, 1 AddDays, 2 "
       "ReverseBytes)"},
      {"method by number",
       {"call", kSample, "Greeter", "3"},
       "extrun-platform: Greeter has no method 3 (its methods: 0 Greet, 1 AddDays, 2 "
       "ReverseBytes)"},
      {"property by number",
       {"get", kSample, "Counter", "-1"},
       "extrun-platform: Counter has no property -1 (its properties: 0 Value, 1 Ticking)"},
      {"member the description leaves out",
       {"call", kFaulty, "Nameless", "1"},
       "extrun-platform: Nameless has no method 1 (its methods: 0 Run)"},
      {"read-only property",
       {"set", kSample, "Counter", "Läuft", "true"},
       "extrun-platform: writing Ticking refused: the description says it is read-only "
       "(nothing was sent)"},
      {"run script naming an unknown member",
       {"run", kSample, "Counter", "-"},
       "extrun-platform: standard input line 1: Counter has no property \"Colour\" (its "
       "properties: 0 Value, 1 Ticking)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{"--verbose"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // Every case gets the same line as input, but only the run case names standard input as its
    // script, with "-". The other commands take all they need from their arguments.
    const ToolRun run = Tool(arguments, "{\"type\": 8, \"propNumber\": \"Colour\"}\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, c.error + "\n")) << run.err;
    // This mark stands in front of a message sent to the host on the object channel. Its absence
    // is how the test sees that the refusal came before the request.
    EXPECT_FALSE(Contains(run.err, "[object] ->")) << run.err;
  }

  // Names are found without regard to case, as the component's own lookups find them.
  const ToolRun cased = Tool({"get", kSample, "Greeter", "GRUSS"});
  // Ignoring case compares letter with letter and does not widen "ß" to "SS", so GRUSS is not Gruß
  // and the lookup fails. The next lookup differs from LastGreeting in plain letters alone and
  // succeeds.
  EXPECT_EQ(cased.status, 1);
  const ToolRun folded = Tool({"get", kSample, "Greeter", "lastgreeting"});
  EXPECT_EQ(folded.status, 0) << folded.err;
  // A new Greeter has greeted nobody, so the value is the empty text. It is printed as a pair of
  // quotes, which tells it from no output.
  EXPECT_EQ(folded.out, "\"\"\n");
}

TEST(PlatformToolTest, MissingAndExtraArgumentsAreWarnedAbout) {
  // Too many values are not an error: the call goes through without them, and the status stays 0.
  const ToolRun extra = Tool({"call", kSample, "Counter", "Reset", "1"});
  EXPECT_EQ(extra.status, 0) << extra.err;
  EXPECT_EQ(extra.err, "warning: Reset takes 0 parameters, 1 given: the host passes none\n");

  const ToolRun more = Tool({"call", kSample, "Greeter", "Greet", "\"A\"", "\"?\"", "3"});
  EXPECT_EQ(more.status, 0) << more.err;
  // The surplus 3 is missing from the params line, which shows that it never became a parameter.
  EXPECT_EQ(more.out, Lines({"return value: \"Hello, A?\"", "params: [\"A\",\"?\"]"}));
  EXPECT_EQ(more.err, "warning: Greet takes 2 parameters, 3 given: the host passes the first 2\n");

  // A parameter with a default may be left out without a warning; one without may not.
  const ToolRun missing = Tool({"call", kSample, "Greeter", "Greet"});
  EXPECT_EQ(missing.status, 1);
  // The order of the three lines follows the call: the tool warns before it sends, the component
  // reports while it works, and the tool gives its verdict on the answer. Parameter 1 is not
  // named, since its default "!" fills the gap.
  EXPECT_EQ(missing.err,
            Lines({"warning: Greet parameter 0 is not given and has no default: the component "
                   "gets the empty value",
                   "error report: Greeter: Greet: the name must be a text (code 0, scode 0)",
                   "extrun-platform: calling Greet failed: the component answered false"}));
}

// The shell keeps one object: what is set stays set, calls build on each other, events arrive
// while it waits, and a failed command is reported without ending the session.
TEST(PlatformToolTest, ShellWorksOnOneLiveObject) {
  const std::string commands = Lines({
      "# a comment, then a blank line",
      "",
      "set Value 40",
      "get Wert",
      "call Add 2",
      "call Add",
      "get Value",
      "call Nope",
      "set Ticking true",
      "send {\"type\": 8, \"propNumber\": \"Value\"}",
      "describe",
      "call StartTicker 2 10",
      "wait 0.1",
      "quit",
      "get Value",
  });
  const ToolRun run = Tool({"shell", kSample, "Counter"}, commands);
  // Two commands failed on the way. The session went on to quit all the same, and the failures
  // show in the status only at its end.
  EXPECT_EQ(run.status, 1);
  // The exact comparison stops where the description starts. The ticks that come later are looked
  // for one at a time, without fixing their place among the other lines.
  EXPECT_EQ(
      run.out.substr(0, run.out.find("Counter: extension")),
      Lines({"40", "40", "return value: 42", "params: [2]", "return value: 43", "params: [1]", "43",
             "{\"cls_id\":1,\"propNumber\":0,\"result\":true,\"type\":9,\"value\":43}"}));
  EXPECT_TRUE(Contains(run.out, "Methods (5):")) << run.out;
  EXPECT_TRUE(Contains(run.out, "params: [2,10]\n")) << run.out;
  // The session ends only once the object's callback channel has closed behind its events.
  for (const char* event : {"event: source=\"Counter\" message=\"Tick\" data=\"1\"\n",
                            "event: source=\"Counter\" message=\"Tick\" data=\"2\"\n"}) {
    EXPECT_TRUE(Contains(run.out, event)) << run.out;
  }
  // Nothing runs after quit: the last line is an event or the end of the description.
  EXPECT_FALSE(Contains(run.out.substr(run.out.find("params: [2,10]")), "\n43\n")) << run.out;
  // Errors inside a shell session name the input line instead of the program; only the closing
  // count bears the program's name.
  EXPECT_EQ(run.err,
            Lines({"line 8: Counter has no method \"Nope\" (its methods: 0 Add, 1 Reset, 2 "
                   "Exchange, 3 StartTicker, 4 StopTicker)",
                   "line 9: writing Ticking refused: the description says it is read-only "
                   "(nothing was sent)",
                   "extrun-platform: 2 commands failed"}));

  // The quoted text keeps its space, so "Ann Lee" is one value and not two. LastGreeting then
  // reads back what the call before it made, which needs the same object. With no failed command
  // the session ends with status 0 and no closing count.
  const ToolRun clean =
      Tool({"shell", kSample, "Greeter"},
           Lines({"set Greeting \"Hi\"", "call Greet \"Ann Lee\"", "get LastGreeting"}));
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.out, Lines({"\"Hi\"", "return value: \"Hi, Ann Lee!\"",
                              "params: [\"Ann Lee\",\"!\"]", "\"Hi, Ann Lee!\""}));
  EXPECT_EQ(clean.err, "");
}

TEST(PlatformToolTest, RunSendsEachScriptLineAndPrintsItsReply) {
  // Six requests for one object, so the later ones see what the earlier ones set: "Hi" is written
  // first and shows up in the greeting. The names are turned into numbers before sending, while a
  // number such as the 2 for ReverseBytes goes out unchanged.
  const std::string script = Lines({
      "# names stand for numbers; blank lines and comments are skipped",
      "{\"type\": 6, \"propNumber\": \"Greeting\", \"value\": \"Hi\"}",
      "",
      "{\"type\": 8, \"propNumber\": \"Gruß\"}",
      "{\"type\": 2, \"metNumber\": \"Greet\", \"params\": [\"Ann\"]}",
      "{\"type\": 2, \"metNumber\": 2, \"params\": [\"@hex:0102\"]}",
      "{\"type\": 99}",
      "{\"type\": 6, \"propNumber\": \"Greeting\", \"value\": 5}",
  });
  const ToolRun run = Tool({"run", kSample, "Greeter", "-"}, script);
  EXPECT_EQ(run.status, 1);
  // One reply for each request, in the order of the script. The replies carry numbers only: Gruß
  // comes back as propNumber 0, the same as Greeting. Each answer's type is one above its
  // request's, 6 to 7, 8 to 9 and 2 to 3, while the unknown type 99 is answered with an error
  // message of type 11. The keys are in alphabetical order, which makes a comparison of whole
  // lines possible.
  EXPECT_EQ(run.out,
            Lines({"{\"cls_id\":1,\"propNumber\":0,\"result\":true,\"type\":7,\"value\":\"Hi\"}",
                   "{\"cls_id\":1,\"propNumber\":0,\"result\":true,\"type\":9,\"value\":\"Hi\"}",
                   "{\"cls_id\":1,\"hasRetVal\":true,\"metNumber\":0,\"params\":[\"Ann\",\"!\"],"
                   "\"result\":true,\"retVal\":\"Hi, Ann!\",\"type\":3}",
                   "{\"cls_id\":1,\"hasRetVal\":true,\"metNumber\":2,\"params\":[\"@hex:0102\"],"
                   "\"result\":true,\"retVal\":\"@hex:0201\",\"type\":3}",
                   "{\"cls_id\":1,\"error_descr\":\"Invalid operation\",\"error_num\":1,"
                   "\"type\":11}",
                   "{\"cls_id\":1,\"propNumber\":0,\"result\":false,\"type\":7,\"value\":5}"}));
  // Both the error message and the refused write count as failed.
  EXPECT_EQ(run.err, Lines({"error report: Greeter: Greeting must be a text (code 0, scode 0)",
                            "extrun-platform: 2 requests failed (answered with an error message or "
                            "\"result\": false)"}));

  // The object breaks off after the comma, so the line cannot be parsed. The message names the
  // input and the line, which is all a user has to find the place.
  const ToolRun broken = Tool({"run", kSample, "Greeter", "-"}, "{\"type\": 8,\n");
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(Contains(broken.err, "extrun-platform: standard input line 1: not a JSON message"))
      << broken.err;
}

TEST(PlatformToolTest, EventsArePrintedAsTheyArrive) {
  // The ticks come from a timer that runs on after StartTicker has returned, so the command has to
  // stay for them; the option gives them that time.
  const ToolRun run =
      Tool({"--wait-events", "1", "call", kSample, "Counter", "StartTicker", "3", "10"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The params line comes before the first tick: the call is answered at once, and the three
  // events follow in the order of their numbers.
  EXPECT_EQ(run.out,
            Lines({"params: [3,10]", "event: source=\"Counter\" message=\"Tick\" data=\"1\"",
                   "event: source=\"Counter\" message=\"Tick\" data=\"2\"",
                   "event: source=\"Counter\" message=\"Tick\" data=\"3\""}));

  // An event raised during the call is printed even without waiting afterwards.
  const ToolRun during = Tool({"call", kFull, "Callbacks", "PostEvent", "\"S\"", "\"M\"", "\"D\""});
  EXPECT_TRUE(Contains(during.out, "event: source=\"S\" message=\"M\" data=\"D\"\n")) << during.out;

  // Application type 3 has no callback channel.
  const ToolRun none =
      Tool({"--app-type", "3", "call", kFull, "Callbacks", "PostEvent", "\"S\"", "\"M\"", "\"D\""});
  // The call itself still succeeds. Only the event has no way to reach the tool, so its line is
  // missing.
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_FALSE(Contains(none.out, "event:")) << none.out;
}

// Standard output of run is JSON Lines: the replies, and each event as an object of its own.
TEST(PlatformToolTest, RunPrintsRepliesAndEventsAsJsonLines) {
  // Events posted during the calls, printed before the calls' replies.
  const ToolRun run = Tool(
      {"run", kFull, "Callbacks", "-"},
      Lines({"{\"type\": 2, \"metNumber\": \"PostEvent\", \"params\": [\"S\", \"Tick\", \"1\"]}",
             "{\"type\": 2, \"metNumber\": \"PostEvent\", \"params\": [\"S\", \"Tock\", "
             "\"\\u001b\"]}"}));
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<values::Message> events;
  // Replies are only counted and events are collected, so the test fixes the order of the events
  // among themselves and not their place between the replies.
  std::size_t replies = 0;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    values::Message message;
    // A line that does not parse ends the test here, because the checks below need an object to
    // look into.
    ASSERT_NO_THROW(message = values::ParseJsonText(line));
    ASSERT_TRUE(message.is_object());
    // The key "event" alone tells the two kinds of line apart. Whatever lacks it must be a reply
    // of type 3, the answer to the calls of type 2 in the script.
    if (message.contains("event")) {
      events.push_back(message["event"]);
    } else {
      EXPECT_EQ(message["type"], 3);
      ++replies;
    }
  }
  EXPECT_EQ(replies, 2u);
  EXPECT_EQ(events, (std::vector<values::Message>{
                        {{"source", "S"}, {"message", "Tick"}, {"data", "1"}},
                        {{"source", "S"}, {"message", "Tock"}, {"data", "\x1b"}},
                    }));
}

// A text from a component, an input line or a file name is printed with its control
// characters escaped: none can retitle the window, clear the screen, hide text, overwrite the
// line or cut the message short.
TEST(PlatformToolTest, TextsFromComponentsInputAndFilesHaveTheirControlCharactersEscaped) {
  // The id in the name keeps test runs that share the temporary directory from meeting in the same
  // place.
  const std::string directory = std::filesystem::temp_directory_path() /
                                ("extrun_tool_test." + std::to_string(peer::UniqueId()));
  std::filesystem::create_directory(directory);
  // The file name itself holds an escape, a bell and a carriage return. Linux allows every byte in
  // a name except the slash and the zero, so such a path can reach an error message.
  const std::string library = directory + "/lib\x1b]0;owned\x07\rcalm.so";
  // Long enough to hold a whole ELF header but wrong from the first byte, so the loader answers
  // "invalid ELF header" and not that the file is too short. The unnamed stream is destroyed at
  // the end of the statement, which closes the file before the tool opens it.
  std::ofstream(library) << std::string(256, '#');
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    std::string err;
  };
  const Case cases[] = {
      {"alert",
       {"call", kFull, "Callbacks", "ShowAlert", "\"\\u001b]0;owned\\u0007\\u001b[2J\\rok\""},
       "",
       "alert: \\x1b]0;owned\\x07\\x1b[2J\\rok\n"},
      {"status text",
       {"call", kFull, "Callbacks", "ShowStatusText", "\"a\\u0007b\\u007f\\u009b\""},
       "",
       "status: a\\x07b\\x7f\\u009b\n"},
      {"error report",
       {"call", kFull, "Callbacks", "ReportError", "5", "\"S\\n\"", "\"\\u001b[8mhidden\"", "7"},
       "",
       "error report: S\\n: \\x1b[8mhidden (code 5, scode 7)\n"},
      {"shell input",
       {"shell", kSample, "Greeter"},
       std::string("fo\0o\x1b[2J\n", 9),
       "line 1: unknown command fo\\0o\\x1b[2J (help lists the commands)\n"},
      {"library path",
       {"classes", library},
       "",
       "extrun-platform: cannot load library " + directory + "/lib\\x1b]0;owned\\x07\\rcalm.so: " +
           directory + "/lib\\x1b]0;owned\\x07\\rcalm.so: invalid ELF header\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = Tool(c.arguments, c.input);
    // Both streams are checked, since a call also prints its parameters on standard output, and
    // these hold the same characters.
    for (const std::string* text : {&run.out, &run.err}) {
      EXPECT_TRUE(std::none_of(text->begin(), text->end(), [](char ch) {
        // Where char is signed, the bytes of non-ASCII text are negative and would all count as
        // below 0x20 without the cast. The newline is let through because it ends the lines.
        // U+009B is the two bytes c2 9b in UTF-8, which this test does not notice; the expected
        // text below covers it.
        return (static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == '\x7f';
      })) << *text;
    }
    EXPECT_TRUE(Contains(run.err, c.err)) << run.err;
  }
  // Reached after failed checks as well, as EXPECT does not leave the test.
  std::filesystem::remove_all(directory);
}

// A call-back the component makes while no call into it is under way is refused by the host;
// every command that drives an object says so in a warning that names it.
TEST(PlatformToolTest, RefusedCallBackIsWarnedAboutInEveryCommand) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
  };
  // LateStatus returns first and its call-back comes afterwards, so each case has to linger until
  // the warning can arrive: call and run do so through --wait-events, the shell through its own
  // wait command.
  const Case cases[] = {
      {"call", {"--wait-events", "0.5", "call", kFull, "Callbacks", "LateStatus", "100"}, ""},
      {"shell", {"shell", kFull, "Callbacks"}, Lines({"call LateStatus 100", "wait 0.5"})},
      {"run",
       {"--wait-events", "0.5", "run", kFull, "Callbacks", "-"},
       Lines({"{\"type\": 2, \"metNumber\": \"LateStatus\", \"params\": [100]}"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = Tool(c.arguments, c.input);
    // The late call-back does not make the command fail: the call was answered before it, and the
    // warning is the only trace.
    EXPECT_EQ(run.status, 0) << run.err;
    // The whole of standard error, so the status text itself must not appear: a refused call-back
    // is not shown as if it had been served.
    EXPECT_EQ(run.err,
              "warning: ShowStatusText was called while no call into the component was under "
              "way and was answered as failed (nothing was sent)\n");
  }
}

TEST(PlatformToolTest, CallbacksAreAnsweredFromTheOptions) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
  };
  // Each case shows both sides of a call-back: standard output has what the component got back,
  // standard error what it asked. Without an option a confirmation is answered yes. A date given
  // without a time is stored as midnight, so 2024-01-15 comes back with T00:00:00. A key that is
  // not stored makes ReadValue return false, which is an ordinary answer, so the command still
  // ends with status 0.
  const Case cases[] = {
      {"confirmation refused",
       {"--confirm=no", "AskConfirmation", "\"Sure?\"", "0"},
       Lines({"return value: false", "params: [\"Sure?\",-1]"}),
       Lines({"confirmation asked: Sure? -> no"})},
      {"confirmation given",
       {"AskConfirmation", "\"Sure?\"", "0"},
       Lines({"return value: true", "params: [\"Sure?\",true]"}),
       Lines({"confirmation asked: Sure? -> yes"})},
      {"stored value",
       {"--value", "Key=@date:2024-01-15", "ReadValue", "\"Key\"", "0", "0"},
       Lines({"return value: true", "params: [\"Key\",\"@date:2024-01-15T00:00:00\",0]"}),
       Lines({"read value Key: @date:2024-01-15T00:00:00"})},
      {"value not stored",
       {"ReadValue", "\"Other\"", "0", "0"},
       Lines({"return value: false", "params: [\"Other\",{},0]"}),
       Lines({"read value Other: not stored"})},
      {"queue depth",
       {"--queue-depth", "12", "GetEventQueueDepth"},
       Lines({"return value: 12"}),
       Lines({"event queue depth asked: 12"})},
      {"alert",
       {"--alert-result=no", "ShowAlert", "\"Careful\""},
       Lines({"return value: false", "params: [\"Careful\"]"}),
       Lines({"alert: Careful"})},
      {"status text",
       {"ShowStatusText", "\"working\""},
       Lines({"return value: true", "params: [\"working\"]"}),
       Lines({"status: working"})},
      {"error report",
       {"ReportError", "5", "\"Src\"", "\"Bad thing\"", "7"},
       Lines({"return value: true", "params: [5,\"Src\",\"Bad thing\",7]"}),
       Lines({"error report: Src: Bad thing (code 5, scode 7)"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Options may follow the command.
    std::vector<std::string> arguments{"call", kFull, "Callbacks"};
    // The options of a case land between the class and the method, which are both operands. The
    // tool has to pick them out there and still count the operands rightly.
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolRun run = Tool(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }

  // What the component writes is stored, and read back later in the same run.
  const ToolRun stored =
      Tool({"run", kFull, "Callbacks", "-"}, Lines({"{\"type\":2,\"metNumber\":\"WriteValue\","
                                                    "\"params\":[\"K\",\"@hex:0A0B\"]}",
                                                    "{\"type\":2,\"metNumber\":\"ReadValue\","
                                                    "\"params\":[\"K\",0,0]}"}));
  // The value is handed over as binary and comes back as binary, so the store keeps the kind of a
  // value along with its bytes.
  EXPECT_EQ(stored.status, 0) << stored.err;
  EXPECT_TRUE(Contains(stored.out, "\"params\":[\"K\",\"@hex:0A0B\",0]")) << stored.out;
  EXPECT_EQ(stored.err, Lines({"stored value K = @hex:0A0B", "read value K: @hex:0A0B"}));
}

TEST(PlatformToolTest, TraceShowsEveryMessageWithItsDirection) {
  const ToolRun run = Tool({"--trace", "get", kSample, "Counter", "Value"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "0\n");
  // The arrows are seen from the tool: "->" goes to the host and "<-" comes from it, and the
  // brackets name the channel. The lines are looked for one by one, so other messages may stand
  // between them. The request of type 8 and its answer of type 9 are the get itself.
  for (const char* line : {
           "[control] <- {\"result\":true,\"type\":1}\n",
           "[control] -> {\"addntype\":2,\"type\":37}\n",
           "[object] -> {\"propNumber\":0,\"type\":8}\n",
           "[object] <- {\"cls_id\":1,\"propNumber\":0,\"result\":true,\"type\":9,\"value\":0}\n",
           "[control] -> {\"type\":12}\n",
       }) {
    EXPECT_TRUE(Contains(run.err, line)) << line << " missing from\n" << run.err;
  }
}

// `text` with what changes from run to run masked: the number of calls in the summary and the
// seed.
std::string MaskSummary(const std::string& text) {
  // Static, so each pattern is compiled once, at the first use. The optional s takes "(1 call)" as
  // well as "(12 calls)", and both become "(N calls)".
  static const std::regex calls(R"(\(\d+ calls?\))");
  static const std::regex seed(R"(seed \d+)");
  return std::regex_replace(std::regex_replace(text, calls, "(N calls)"), seed, "seed S");
}

// What check prints to replay `lines` on an object of the faulty component's `className`, with
// the tool's `options`.
std::string Replay(const std::string& className, const std::vector<std::string>& lines,
                   const std::string& options = "") {
  // printf uses its format again for each further argument, so a single '%s\n' writes every line
  // of the script.
  std::string command = "  replay: printf '%s\\n'";
  // Single quotes keep the shell away from the double quotes and brackets of the JSON. This holds
  // as long as a line has no single quote of its own.
  for (const std::string& line : lines) command += " '" + line + "'";
  // Options are put straight in front of "run", so a text that is not empty has to end with a
  // space, as "--timeout 1 " does.
  return command + " | EXTRUN_STRICT=1 extrun-platform " + options + "run " + kFaulty + " " +
         className + " -";
}

// The finding lines check prints for one class (the summary left out).
std::string Findings(const ToolRun& run) {
  // The summary comes last, so the last "check: " is where it starts. Without a summary rfind
  // gives npos, and substr then keeps the whole output.
  return MaskFrames(run.out.substr(0, run.out.rfind("check: ")));
}

TEST(PlatformToolTest, CheckPassesOnTheSample) {
  struct Case {
    std::vector<std::string> options;
    std::string summary;
  };
  // The totals add up over the two classes: 3 methods of Greeter and 5 of Counter make 8, 3 and 2
  // properties make 5, and only Greeting and Value can be written. The first two cases expect the
  // same text, since methods are called unless --no-call is given; that option takes away the
  // calls but not the work on the properties.
  const Case cases[] = {
      {{},
       "check: 2 classes, 8 of 8 methods called (N calls), 5 of 5 properties read, 2 of 2 "
       "written: no findings (seed S)\n"},
      {{"--call", "--seed", "3"},
       "check: 2 classes, 8 of 8 methods called (N calls), 5 of 5 properties read, 2 of 2 "
       "written: no findings (seed S)\n"},
      {{"--no-call"},
       "check: 2 classes, 0 of 8 methods called (N calls), 5 of 5 properties read, 2 of 2 "
       "written: no findings (seed S)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "no options" : c.options[0]);
    std::vector<std::string> arguments{"check", kSample};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ToolRun run = Tool(arguments);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(MaskSummary(run.out), c.summary);
    EXPECT_EQ(run.err, "");
  }
  const ToolRun seeded = Tool({"check", "--seed", "3", kSample});
  // The seed stays unmasked here, because the summary has to repeat the very seed that was given.
  EXPECT_TRUE(Contains(seeded.out, ": no findings (seed 3)\n")) << seeded.out;
}

// The correct class of the faulty component: a store of keys and values bounded by a property.
TEST(PlatformToolTest, CheckPassesACorrectKeyValueStore) {
  // The empty list stands for a run without --seed, where the tool takes a seed of its own. A
  // correct class has to pass whatever sequence of calls comes up, so a false finding may show
  // here in some runs only.
  for (const std::vector<std::string>& seed :
       {std::vector<std::string>{}, {"--seed", "1"}, {"--seed", "2"}}) {
    SCOPED_TRACE(seed.empty() ? "fresh seed" : seed[1]);
    std::vector<std::string> arguments{"check", kFaulty, "KeyValueStore"};
    arguments.insert(arguments.end(), seed.begin(), seed.end());
    const ToolRun run = Tool(arguments);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(MaskSummary(run.out),
              "check: 1 class, 4 of 4 methods called (N calls), 2 of 2 properties read, 1 of 1 "
              "written: no findings (seed S)\n");
  }
}

// A class of the faulty component, the options check is given besides --seed 1, and the lines
// it prints before its summary (those that do not start with a space after the class name).
struct FindingCase {
  const char* className;
  std::vector<std::string> options;
  // In the order check prints them. An empty list means that check must find nothing and end with
  // status 0.
  std::vector<std::string> lines;
};

void ExpectFindings(const std::vector<FindingCase>& cases) {
  for (const FindingCase& c : cases) {
    SCOPED_TRACE(std::string(c.className) + (c.options.empty() ? "" : " " + c.options[0]));
    // The fixed seed makes check play the same sequences in every run, which is what allows its
    // findings to be compared word for word.
    std::vector<std::string> arguments{"check", "--seed", "1", kFaulty, c.className};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ToolRun run = Tool(arguments, "", FaultyComponentEnvironment());
    // The status follows the findings: 1 as soon as there is one, 0 for a class without any.
    EXPECT_EQ(run.status, c.lines.empty() ? 0 : 1);
    std::string expected;
    for (const std::string& line : c.lines) {
      // A line that starts with two spaces, such as a replay line, is taken as it is. The others
      // get the class in front, so "property Setting reads back 3 ..." becomes "Forgetful:
      // property Setting reads back 3 ...".
      expected += (line.rfind("  ", 0) == 0 ? "" : std::string(c.className) + ": ") + line + "\n";
    }
    EXPECT_EQ(Findings(run), expected) << run.out;
    // Findings cuts the summary off, so its presence is checked on the full output: check has to
    // reach its end even after the host crashed.
    EXPECT_TRUE(Contains(run.out, "check: 1 class, ")) << run.out;
  }
}

// Built once, before the tests run, so EXTRUN_HOST has to be set for the whole test program and
// not inside a test.
const std::string kCrash = HostName() + " ended by signal 11 (Segmentation fault) while ";
// The wording of check. The other commands tell the same event in a warning that ends in "(nothing
// was sent)".
const std::string kStray =
    "ShowStatusText was called while no call into the component was under way and was answered "
    "as failed (outside a call only events may be sent)";

// One class of the faulty component for each mistake an author makes, and what check reports
// for it: the findings, each step found faulty with the run script that replays it.
TEST(PlatformToolTest, CheckFindsEachAuthorMistake) {
  const std::string& crash = kCrash;
  // Findings about members, properties and creation stand alone, while a finding from a call is
  // followed by its replay line. Crasher and Hollow appear twice to show what --no-call leaves:
  // reading Boom still crashes, since properties are read anyway, but the crash in Crash() and the
  // empty result of Compute() are not met. Crasher's first finding does not stop check either,
  // which goes on to find the second with a host that works again.
  ExpectFindings({
    {"Nameless", {}, {"method 1 (\"Second\") has no name for alias 1"}},
        {"Forgetful", {}, {"property Setting reads back 3 after 2 was written"}},
        {"Deaf", {}, {"property Level ignores writes: it reads back 5 after 6 was written"}},
#if !defined(__SANITIZE_THREAD__)
        // Race on the host's object channel on purpose.
        {"Chatty", {}, {kStray}},
#endif
        {"Crasher",
         {"--no-call"},
         {crash + "reading property Boom: it crashed in object 1 (Crasher) during the reading of "
                  "property 0 (Boom); in the component: FRAMES"}},
        {"Crasher",
         {},
         {crash + "reading property Boom: it crashed in object 1 (Crasher) during the reading of "
                  "property 0 (Boom); in the component: FRAMES",
          crash + "calling Crash(): it crashed in object 1 (Crasher) during the call of method 0 "
                  "(Crash); in the component: FRAMES",
          Replay("Crasher", {"{\"metNumber\":\"Crash\",\"params\":[],\"type\":2}"})}},
        {"Hollow",
         {},
         {"calling Compute(): the method returns a value, but the call left the result empty",
          Replay("Hollow", {"{\"metNumber\":\"Compute\",\"params\":[],\"type\":2}"})}},
        {"Hollow", {"--no-call"}, {}},
        {"Mute",
         {},
         {"calling Name(): it fails (the host answers with the error \"Invalid UTF-16\"), and the "
          "component reported no error",
          Replay("Mute", {"{\"metNumber\":\"Name\",\"params\":[],\"type\":2}"})}},
        {"Brittle",
         {},
         {crash + "calling Explode(): it crashed in object 5 (Brittle) during the call of method 0 "
                  "(Explode); in the component: FRAMES",
          Replay("Brittle", {"{\"metNumber\":\"Explode\",\"params\":[],\"type\":2}"})}},
        {"Singleton",
         {},
         {"creating the 2nd object, after the others were released, fails: class Singleton was "
          "not created: \"GetClassObject\" answered 0 for class Singleton"}},
        {"Careless",
         {},
         {"property Note is readable, but reading it fails: the host's strict mode refuses it: the "
          "value of property Note holds a buffer that is not from the host's allocator: hand the "
          "host buffers from IMemoryManager::Allocate"}},
  });
}

// The mistakes that only calls find: in methods with parameters, after some state, and in
// call-backs from the component's own threads.
TEST(PlatformToolTest, CheckFindsTheFaultsOfCalls) {
  const std::string& crash = kCrash;
  const std::string& stray = kStray;
  // Served from the site in a host that answers call-backs from the component's threads
  // during a call; refused (and found) in one that does not.
  const ToolRun helperCall = Tool({"call", kFaulty, "Helper", "Work"});
  // The text reaches the tool only if the call-back was passed on.
  const bool helperServed = Contains(helperCall.err, "status: working");
  // A replay holds the calls made on the object up to the fault, not just the faulty one. Fragile
  // crashes at the empty text, the fifth value after "a", 1, 2.5 and true, and Cramped at its
  // third Push. Leaky fails in Keys() after four Puts, at step 5 of a longer sequence, so its
  // finding names the sequence and the seed as well. The replay for Slow repeats --timeout 1,
  // without which the call might be waited for longer. Helper is expected to be clean where the
  // host serves its call-back.
  ExpectFindings({
      // Methods with parameters.
      {"Vacant",
       {},
       {"calling Lookup(\"a\"): the method returns a value, but the call left the result empty",
        Replay("Vacant", {"{\"metNumber\":\"Lookup\",\"params\":[\"a\"],\"type\":2}"})}},
      {"Fragile",
       {},
       {crash + "calling Initial(\"\"): it crashed in object 5 (Fragile) during the call of method "
                "0 (Initial); in the component: FRAMES",
        Replay("Fragile", {"{\"metNumber\":\"Initial\",\"params\":[\"a\"],\"type\":2}",
                           "{\"metNumber\":\"Initial\",\"params\":[1],\"type\":2}",
                           "{\"metNumber\":\"Initial\",\"params\":[2.5],\"type\":2}",
                           "{\"metNumber\":\"Initial\",\"params\":[true],\"type\":2}",
                           "{\"metNumber\":\"Initial\",\"params\":[\"\"],\"type\":2}"})}},
      {"Parrot",
       {},
       {"calling Repeat(\"a\"): the host's strict mode refuses it: the result of Repeat holds a "
        "buffer that is not from the host's allocator: hand the host buffers from "
        "IMemoryManager::Allocate",
        Replay("Parrot", {"{\"metNumber\":\"Repeat\",\"params\":[\"a\"],\"type\":2}"})}},
      // Faults that need state: the third call, a call after another.
      {"Cramped",
       {},
       {crash + "calling Push(2.5): it crashed in object 5 (Cramped) during the call of method 0 "
                "(Push); in the component: FRAMES",
        Replay("Cramped", {"{\"metNumber\":\"Push\",\"params\":[\"a\"],\"type\":2}",
                           "{\"metNumber\":\"Push\",\"params\":[1],\"type\":2}",
                           "{\"metNumber\":\"Push\",\"params\":[2.5],\"type\":2}"})}},
      {"Leaky",
       {},
       {"calling Keys(): the host's strict mode refuses it: the result of Keys holds a buffer "
        "that is not from the host's allocator: hand the host buffers from "
        "IMemoryManager::Allocate (step 5 of sequence 2, seed 1)",
        Replay("Leaky", {"{\"metNumber\":\"Put\",\"params\":[2,\"a\"],\"type\":2}",
                         "{\"metNumber\":\"Put\",\"params\":[\"@date:2024-02-29T12:30:05\",1],"
                         "\"type\":2}",
                         "{\"metNumber\":\"Put\",\"params\":[\"a\",2],\"type\":2}",
                         "{\"metNumber\":\"Put\",\"params\":[true,\"a\"],\"type\":2}",
                         "{\"metNumber\":\"Keys\",\"params\":[],\"type\":2}"})}},
      {"Slow",
       {"--timeout", "1"},
       {"no answer from the host within 1 s while calling Pause(): it outlives --timeout",
        Replay("Slow", {"{\"metNumber\":\"Pause\",\"params\":[],\"type\":2}"}, "--timeout 1 ")}},
      {"Helper",
       {},
       helperServed
           ? std::vector<std::string>{}
           : std::vector<std::string>{stray + ", after calling Work()",
                                      Replay(
                                          "Helper",
                                          {"{\"metNumber\":\"Work\",\"params\":[],\"type\":2}"})}},
  });
}

// Straggler's thread calls back once its call has returned: the first refused call-back comes
// before the object is released or, on a busy machine, only in a later step, of a sequence.
// Either way check finds it after a call of Start, and replays calls of Start alone.
TEST(PlatformToolTest, CheckFindsACallBackOutsideAnyCall) {
  const ToolRun run = Tool({"check", "--seed", "1", kFaulty, "Straggler"});
  EXPECT_EQ(run.status, 1);
  const std::string found = Findings(run);
  // Only the start is compared: a finding met in a sequence goes on with the step, the sequence
  // and the seed, and which one it is depends on timing.
  EXPECT_EQ(found.rfind("Straggler: " + kStray + ", after calling Start()", 0), 0u) << found;
  // Begins with the newline that ends the finding, so the replay line has to stand at the start of
  // a line of its own.
  const std::string prefix = "\n  replay: printf '%s\\n' ";
  const std::size_t at = found.find(prefix);
  ASSERT_NE(at, std::string::npos) << found;
  std::string steps = found.substr(at + prefix.size());
  // Cuts in front of the pipe and keeps the space before it. Every step is then a quoted line with
  // one space behind it, the same form as `start`.
  steps = steps.substr(0, steps.find("| "));
  const std::string start = "'{\"metNumber\":\"Start\",\"params\":[],\"type\":2}' ";
  EXPECT_FALSE(steps.empty()) << found;
  // Goes through the text in strides of one step, so any number of calls of Start passes. A
  // different step breaks the comparison, and so does a shorter rest at the end, because compare
  // takes its length into account.
  for (std::size_t i = 0; i < steps.size(); i += start.size()) {
    EXPECT_EQ(steps.compare(i, start.size(), start), 0) << found;
  }
}

// The faults whose report is the host's to word: an exception that escapes the component, and a
// read beyond the declared parameters (the record after them, or a page the host guards).
TEST(PlatformToolTest, CheckFindsEscapedExceptionsAndReadsBeyondTheParameters) {
  const ToolRun escaping = Tool({"check", "--seed", "1", kFaulty, "Escaping"});
  EXPECT_EQ(escaping.status, 1);
  // A lambda called on the spot, so that the list can be filled in a loop and still be const.
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> split;
    std::istringstream stream(escaping.out);
    for (std::string line; std::getline(stream, line);) split.push_back(line);
    return split;
  }();
  // The finding, its replay and the summary. The test stops here on any other number, because the
  // lines are then read by index.
  ASSERT_EQ(lines.size(), 3u) << escaping.out;
  // The prefix ends at the opening quote of the host's own error text, which is left open.
  EXPECT_EQ(lines[0].rfind("Escaping: calling Lookup(\"a\"): an exception escaped from the "
                           "component (the host answers with the error \"",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(
      lines[1] + "\n",
      Replay("Escaping", {"{\"metNumber\":\"Lookup\",\"params\":[\"a\"],\"type\":2}"}) + "\n");

  const ToolRun overreach = Tool({"check", "--seed", "1", kFaulty, "Overreach"});
  EXPECT_EQ(overreach.status, 1);
  const std::string found = Findings(overreach);
  const std::string replay =
      Replay("Overreach", {"{\"metNumber\":\"Echo\",\"params\":[\"a\"],\"type\":2}"}) + "\n";
  // The outcome where the read beyond the parameters finds readable memory: the component
  // survives, but its result stays empty.
  const std::string empty =
      "Overreach: calling Echo(\"a\"): the method returns a value, but the call left the result "
      "empty\n";
  // The outcome where the read meets a guarded page. What follows the colon is the host's crash
  // report, so only this beginning is fixed.
  const std::string guarded =
      "Overreach: " + HostName() +
      " ended by signal 11 (Segmentation fault) while calling Echo(\"a\"): ";
  // In the second form the first line may end in any way, but nothing except the replay may follow
  // it: the place after the first newline plus the length of the replay has to be the end of the
  // text. A further finding or a missing replay fails the test.
  EXPECT_TRUE(found == empty + replay ||
              (found.rfind(guarded, 0) == 0 &&
               found.find('\n') + 1 + replay.size() == found.size() && Contains(found, replay)))
      << found;
}

// The same seed plays the same sequences, and the run script of a finding replays its fault.
TEST(PlatformToolTest, CheckSeedRepeatsAndFindingsReplay) {
  const ToolRun first = Tool({"check", "--seed", "7", kFaulty, "Leaky"});
  // The same check with the option behind the operands. Its place must not matter, and the whole
  // output has to be equal, masked nowhere.
  const ToolRun second = Tool({"check", kFaulty, "Leaky", "--seed", "7"});
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.out, second.out);
  EXPECT_TRUE(Contains(first.out, ", seed 7)\n")) << first.out;

  struct Case {
    const char* className;
    const char* fault;
  };
  // The crash is expected in object 1, because a replay creates a single object. In check the same
  // fault can come in a later one; with seed 1 it is object 5.
  const Case cases[] = {
      {"Leaky",
       "holds a buffer that is not from the host's allocator: hand the host buffers "
       "from IMemoryManager::Allocate"},
      {"Cramped", "it crashed in object 1 (Cramped) during the call of method 0 (Push)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    const ToolRun check = Tool({"check", "--seed", "7", kFaulty, c.className});
    const std::size_t at = check.out.find("  replay: ");
    ASSERT_NE(at, std::string::npos) << check.out;
    // Takes the first replay line only, up to its newline.
    const std::string replay = check.out.substr(at, check.out.find('\n', at) - at);
    // The script is what the printf before the pipe writes.
    const std::string printf =
        replay.substr(std::string("  replay: ").size(),
                      replay.find(" | EXTRUN_STRICT=1 extrun-platform run ") - 10);
    // A real shell runs the printed command, so its quoting is tested as a user would meet it by
    // pasting the line. What it writes becomes the input of the run below.
    const ToolRun script = RunProgram("/bin/sh", {"-c", printf});
    ASSERT_EQ(script.status, 0) << script.err;
    EXPECT_TRUE(Contains(
        replay, " | EXTRUN_STRICT=1 extrun-platform run " + kFaulty + " " + c.className + " -"))
        << replay;
    // The variable is given through the environment, as the printed command does in front of the
    // tool's name.
    const ToolRun run =
        Tool({"run", kFaulty, c.className, "-"}, script.out, {{"EXTRUN_STRICT", "1"}});
    EXPECT_EQ(run.status, 1);
    // The fault may be told on either stream, so both are searched as one text.
    EXPECT_TRUE(Contains(run.out + run.err, c.fault)) << run.out << run.err;
  }
}

TEST(PlatformToolTest, CheckReportsTheFaultsOfAFaultyComponent) {
#if defined(__SANITIZE_THREAD__)
  // The Chatty class calls back from its own thread on purpose, a real race on the host's
  // object channel: under ThreadSanitizer the host stops at the report, or the timing changes.
  GTEST_SKIP() << "the faulty component races on purpose; checked in the other builds";
#endif
  // Without calls: the methods' faults are not reached.
  const ToolRun run = Tool({"check", "--no-call", kFaulty}, "", FaultyComponentEnvironment());
  EXPECT_EQ(run.status, 1);
  // This compares the whole output with its summary, in the order of the class list. Nameless has
  // 1 finding, Misleading 2, and Forgetful, Chatty, Crasher, Deaf, Singleton and Careless 1 each,
  // which makes the 9 of the last line. Classes whose faults lie in their methods, such as Hollow
  // or Leaky, are counted among the 22 but print nothing, and no finding has a replay line.
  EXPECT_EQ(
      MaskSummary(MaskFrames(run.out)),
      Lines({"Nameless: method 1 (\"Second\") has no name for alias 1",
             "Misleading: looking up the method name \"Zweite\" gives 0, but the "
             "description numbers it 1",
             "Misleading: looking up the property name \"Größe\" finds nothing, but the "
             "description numbers it 0",
             "Forgetful: property Setting reads back 3 after 2 was written", "Chatty: " + kStray,
             "Crasher: " + HostName() +
                 " ended by signal 11 (Segmentation fault) while reading property Boom: it "
                 "crashed in object 1 (Crasher) during the reading of property 0 (Boom); "
                 "in the component: FRAMES",
             "Deaf: property Level ignores writes: it reads back 5 after 6 was written",
             "Singleton: creating the 2nd object, after the others were released, fails: "
             "class Singleton was not created: \"GetClassObject\" answered 0 for class "
             "Singleton",
             "Careless: property Note is readable, but reading it fails: the host's "
             "strict mode refuses it: the value of property Note holds a buffer that is "
             "not from the host's allocator: hand the host buffers from "
             "IMemoryManager::Allocate",
             "check: 22 classes, 0 of 22 methods called (N calls), 8 of 8 properties "
             "read, 3 of 3 written: 9 findings (seed S)"}));

  // Classes named on the command line, one of them not in the class list.
  const ToolRun named = Tool({"check", kFaulty, "Forgetful", "Nobody"});
  EXPECT_EQ(named.status, 1);
  // Nobody is found twice: its name is missing from the class list, which is told before any class
  // is tried, and then it cannot be created, which is told when its turn comes after Forgetful. It
  // still counts as one of the 2 classes, but adds no methods or properties. An unknown name is
  // thus a finding here and does not stop the check of the others.
  EXPECT_EQ(MaskSummary(named.out),
            Lines({"Nobody: not in the library's class list "
                   "\"Nameless|Misleading|Forgetful|Chatty|Crasher|Deaf|Hollow|Mute|Brittle|"
                   "Singleton|Careless|Vacant|Fragile|Parrot|Cramped|Leaky|Escaping|Overreach|"
                   "Helper|Straggler|Slow|KeyValueStore\"",
                   "Forgetful: property Setting reads back 3 after 2 was written",
                   "Nobody: class Nobody was not created: \"GetClassObject\" answered 0 for "
                   "class Nobody (the library's classes: Nameless, Misleading, Forgetful, "
                   "Chatty, Crasher, Deaf, Hollow, Mute, Brittle, Singleton, Careless, Vacant, "
                   "Fragile, Parrot, Cramped, Leaky, Escaping, Overreach, Helper, Straggler, "
                   "Slow, KeyValueStore)",
                   "check: 2 classes, 0 of 0 methods called (N calls), 1 of 1 property read, 1 "
                   "of 1 written: 3 findings (seed S)"}));
}

// Every command starts its host in strict mode: a fault is told with the member, what the
// component did and what it should do instead, and an escaped exception with its type.
TEST(PlatformToolTest, StrictModeAndEscapedExceptionsAreToldInEveryCommand) {
  // These texts are put together in the table below, so that each command is held to the same
  // words and only what stands in front of them differs.
  const std::string refuses = "the host's strict mode refuses it: ";
  const std::string unterminated =
      " holds a narrow text with no terminating zero inside its block of 5 bytes: end the text "
      "with a zero inside its block from IMemoryManager::Allocate";
  const std::string foreign =
      "the result of Foreign holds a buffer that is not from the host's allocator: hand the host "
      "buffers from IMemoryManager::Allocate";
  // Ends inside the message of the exception. The rest is left open, as `told` only has to be a
  // part of standard error.
  const std::string escaped = "an exception escaped Throw: std::runtime_error: bad ";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    // A part of standard error.
    std::string told;
  };
  const Case cases[] = {
      {"call: a static result buffer",
       {"call", kHostile, "Strict", "Foreign"},
       "",
       "extrun-platform: calling Foreign failed: " + refuses + foreign + "\n"},
      {"call: a default without its zero",
       {"call", kHostile, "Strict", "Defaulted"},
       "",
       "extrun-platform: calling Defaulted failed: " + refuses + "parameter 1 of Defaulted" +
           unterminated + "\n"},
      {"get: a property value without its zero",
       {"get", kHostile, "Strict", "Unterminated"},
       "",
       "extrun-platform: reading Unterminated failed: " + refuses +
           "the value of property Unterminated" + unterminated + "\n"},
      {"call: a read beyond the declared parameter",
       {"call", kHostile, "Strict", "Put", "1"},
       "",
       " ended by signal 11 (Segmentation fault) while calling Put: it crashed in object 1 "
       "(Strict) during the call of method 7 (Put): Put read beyond its 1 declared parameter; "
       "in the component: "},
      {"call: an escaped exception",
       {"call", kHostile, "Throwing", "Throw"},
       "",
       "extrun-platform: calling Throw failed: " + escaped},
      {"shell: a static result buffer",
       {"shell", kHostile, "Strict"},
       "call Foreign\n",
       "line 1: calling Foreign failed: " + refuses + foreign + "\n"},
      {"shell: an escaped exception",
       {"shell", kHostile, "Throwing"},
       "call Throw\ncall Throw\n",
       "line 2: calling Throw failed: " + escaped},
      {"run: a static result buffer",
       {"run", kHostile, "Strict", "-"},
       "{\"type\": 2, \"metNumber\": \"Foreign\", \"params\": []}\n",
       "error: standard input line 1: " + refuses + foreign + "\n"},
      {"run: an escaped exception",
       {"run", kHostile, "Throwing", "-"},
       "{\"type\": 2, \"metNumber\": \"Throw\", \"params\": []}\n",
       "error: standard input line 1: " + escaped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = Tool(c.arguments, c.input);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, c.told)) << run.err;
  }

  // --no-strict: the host reads what the component hands over as a platform's host does, and
  // the parameter records have no guard.
  const ToolRun lax = Tool({"--no-strict", "call", kHostile, "Strict", "Put", "1"});
  // The same call as in the case that reads beyond its parameter, which ends in a crash under
  // strict mode. Without the guard the read goes unnoticed and the call succeeds.
  EXPECT_EQ(lax.status, 0) << lax.err;
  EXPECT_EQ(lax.out, "params: [1]\n");
}

TEST(PlatformToolTest, ErrorsAreOneLineWithStatusOne) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string lastLine;
  };
  // Each case fails at a different stage: finding and loading the library, creating the class,
  // looking up the member, reading the value, the call itself, and starting the host. This source
  // file serves as a file that exists but is no library, so it has to be present at its compiled
  // path when the test runs. /bin/true starts and ends well without ever connecting, so even a
  // host's status 0 is an error here.
  const Case cases[] = {
      {"library path that names no file",
       {"classes", "/nonexistent/libnothing.so"},
       "extrun-platform: library not found: /nonexistent/libnothing.so"},
      {"file that is no library",
       {"classes", __FILE__},
       std::string("extrun-platform: cannot load library ") + __FILE__ + ": " + __FILE__ +
           ": invalid ELF header"},
      {"unknown class",
       {"describe", kSample, "Nobody"},
       "extrun-platform: class Nobody was not created: \"GetClassObject\" answered 0 for class "
       "Nobody (the library's classes: Greeter, Counter)"},
      {"unknown method",
       {"call", kSample, "Greeter", "Wave"},
       "extrun-platform: Greeter has no method \"Wave\" (its methods: 0 Greet, 1 AddDays, "
       "2 ReverseBytes)"},
      {"unknown property",
       {"get", kSample, "Counter", "Colour"},
       "extrun-platform: Counter has no property \"Colour\" (its properties: 0 Value, 1 "
       "Ticking)"},
      {"method that fails",
       {"call", kSample, "Greeter", "Greet", "5"},
       "extrun-platform: calling Greet failed: the component answered false"},
      {"value that is no JSON",
       {"call", kSample, "Greeter", "Greet", "World"},
       "extrun-platform: parameter 0: not a JSON value: World (write a text in double quotes, "
       "for example '\"World\"')"},
      {"host that crashes in a method",
       {"call", kFaulty, "Crasher", "Crash"},
       "extrun-platform: " + HostName() +
           " ended by signal 11 (Segmentation fault) while calling Crash: it crashed in object 1 "
           "(Crasher) during the call of method 0 (Crash); in the component: FRAMES"},
      {"host that crashes in a test component",
       {"call", kFull, "Main", "Crash"},
       "extrun-platform: " + HostName() +
           " ended by signal 11 (Segmentation fault) while calling Crash: it crashed in object 1 "
           "(Main) during the call of method 9 (Crash); in the component: FRAMES"},
      {"host that does not connect",
       {"--host", "/bin/true", "classes", kSample},
       "extrun-platform: the host did not connect: true exited with status 0"},
      {"host that cannot be started",
       {"--host", "/nonexistent/extrun", "classes", kSample},
       "extrun-platform: cannot start the host /nonexistent/extrun: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = Tool(c.arguments);
    EXPECT_EQ(run.status, 1);
    // The next line takes the size minus one, which would wrap around on an empty text, so the
    // test stops here.
    ASSERT_FALSE(run.err.empty());
    const std::string body = run.err.substr(0, run.err.size() - 1);
    // The final newline has been dropped, so the text behind the last remaining one is the last
    // line. With a single line find_last_of gives npos, and npos + 1 is 0, which keeps it whole.
    // Lines before it, such as the component's error report for Greet with 5, are not compared.
    EXPECT_EQ(MaskFrames(body.substr(body.find_last_of('\n') + 1)), c.lastLine) << run.err;
  }
}

// Trace and capture settings that cannot be used: the host names the setting and the reason on
// its standard error, the tool's, as a warning, and the call goes on; nothing is written where
// the setting leads. A capture path through another user's link into a directory of this user
// must not empty this user's file there.
TEST(ToolEndToEndTest, UnusableTraceAndCaptureSettingsAreWarnedAboutAndTheCallGoesOn) {
  // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the six
  // X. The directory it makes is open to its owner alone.
  char pattern[] = "/tmp/extrun_tool_settings.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string base = pattern;
  const std::string mine = base + "/mine";
  const std::string shared = base + "/shared";
  const std::string open = base + "/open";
  std::filesystem::create_directory(mine);
  std::filesystem::create_directory(shared);
  std::filesystem::create_directory(open);
  // Open to everyone with the sticky bit, like /tmp: others may add entries but not remove those
  // of another user. The rights are set after creation, because the umask would take some of them
  // away at creation.
  std::filesystem::permissions(shared,
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  // Open to everyone without the sticky bit, so others could also replace what lies in it.
  std::filesystem::permissions(open, std::filesystem::perms::all);
  // The file a capture through the link would land on. Its content is compared at the end, after
  // all cases have run.
  std::ofstream(mine + "/session.capture") << "keep me";
  std::filesystem::create_directory_symlink(mine, shared + "/sub");
  // Only root can give the link away, so for other users it stays their own and the cases must
  // pass all the same. lchown changes the link itself and not the directory behind it.
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown((shared + "/sub").c_str(), 65534, 65534), 0);
  }

  // Only the end of a reason is given. For the relative directory it starts with a slash, since
  // the message shows the path from the root and the test does not fix the working directory. The
  // threshold may go up to 86400000, which is 24 * 60 * 60 * 1000, so 86400001 is the first value
  // too many. "10s" is refused whole and not read as 10.
  const struct {
    const char* name;
    const char* variable;
    std::string value;
    // The end of the reason.
    std::string reason;
  } kCases[] = {
      {"capture in a missing directory", "EXTRUN_CAPTURE", base + "/missing/session.capture",
       base + "/missing does not exist"},
      {"capture through a link", "EXTRUN_CAPTURE", shared + "/sub/session.capture",
       shared + "/sub is a symbolic link"},
      {"capture in a directory that others can write", "EXTRUN_CAPTURE", open + "/session.capture",
       open + " can be written by other users"},
      {"missing trace directory", "EXTRUN_TRACE_DIR", base + "/missing",
       base + "/missing does not exist"},
      {"missing relative trace directory", "EXTRUN_TRACE_DIR", "extrun-no-such-trace-directory",
       "/extrun-no-such-trace-directory does not exist"},
      {"trace directory that others can write", "EXTRUN_TRACE_DIR", open,
       open + " can be written by other users"},
      {"trace directory through a link", "EXTRUN_TRACE_DIR", shared + "/sub",
       shared + "/sub is a symbolic link"},
      {"slow-call threshold that is no number", "EXTRUN_SLOW_CALL_MS", "10s",
       "not a number of milliseconds from 0 to 86400000"},
      {"slow-call threshold past a day", "EXTRUN_SLOW_CALL_MS", "86400001",
       "not a number of milliseconds from 0 to 86400000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ToolRun run =
        Tool({"call", kSample, "Greeter", "Greet", "\"World\""}, "", {{c.variable, c.value}});
    // A setting that cannot be used costs the trace or capture and never the call.
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string line =
        std::string("warning: ") + c.variable + "=" + c.value + " is not used: ";
    // The warning is searched for anywhere in standard error, which the host shares with the tool.
    const std::size_t at = run.err.find(line);
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::size_t lineEnd = run.err.find('\n', at);
    ASSERT_NE(lineEnd, std::string::npos);
    // The text is cut at the end of the warning's own line first, so that the reason has to close
    // this line and cannot be found in a later one.
    EXPECT_TRUE(run.err.substr(at, lineEnd - at).ends_with(c.reason)) << run.err;
  }
  std::ifstream kept(mine + "/session.capture");
  // Reads the whole file, so an emptied file and one with something added both fail.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()),
            "keep me");
  // Nothing may have been created in the open directory, neither by the capture case nor by the
  // trace case that names it.
  EXPECT_TRUE(std::filesystem::is_empty(open));
  // Removes the symbolic link as an entry and does not follow it.
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace tool
