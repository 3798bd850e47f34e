// shell LIB CLASS: a live session on one object, one command a line.
#include <cctype>
#include <charconv>
#include <chrono>
#include <memory>
#include <vector>

#include "tool/commands.h"
#include "tool/library_session.h"
#include "tool/line_reader.h"
#include "tool/member_actions.h"
#include "tool/tool_error.h"

namespace tool {
namespace {

// Written by hand beside the chain of commands in RunLine, so a new command needs an entry in
// both.
const char kShellHelp[] =
    R"(Commands (values as on the command line; METHOD and PROPERTY by name or number):
  call METHOD [VALUE...]   calls METHOD; prints its return value and parameters
  get PROPERTY             prints the value of PROPERTY
  set PROPERTY VALUE       writes VALUE into PROPERTY and prints the value read back
  describe                 the methods and properties
  send JSON                sends one request as a run script line would, prints the reply
  wait SECONDS             listens for events for SECONDS
  help                     this text
  quit                     ends the session (so does the end of the input)
Events are printed as they arrive.)";

// The words of a line: separated by white space, except inside a JSON text, array or map, so
// that ["a b", 1] is one word.
std::vector<std::string> SplitWords(const std::string& line) {
  // Scans once with three pieces of state: inText between quotation marks, escaped for the one
  // character after a backslash, and depth for open brackets. White space ends a word only outside
  // all of them, so `set Note {"k": "a b"}` gives three words.
  std::vector<std::string> words;
  std::string word;
  bool inText = false;
  bool escaped = false;
  int depth = 0;
  for (char c : line) {
    // The cast is needed because isspace is undefined for negative values, which the bytes of
    // non-ASCII text can be where char is signed.
    if (!inText && depth == 0 && std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no specified content, so it is emptied explicitly.
      word.clear();
      continue;
    }
    word += c;
    if (inText) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inText = false;
      }
    } else if (c == '"') {
      inText = true;
    } else if (c == '[' || c == '{') {
      // The kinds of bracket are not told apart. A stray closing one leaves depth at 0, and an
      // unclosed one makes the rest of the line a single word.
      ++depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The rest of `line` after its first word.
std::string RestAfterFirstWord(const std::string& line) {
  const std::size_t start = line.find_first_not_of(" \t");
  // On a blank line start is npos, this search finds nothing either, and the result is empty.
  const std::size_t end = line.find_first_of(" \t", start);
  if (end == std::string::npos) return "";
  const std::size_t rest = line.find_first_not_of(" \t", end);
  return rest == std::string::npos ? "" : line.substr(rest);
}

void NeedWords(const std::vector<std::string>& words, std::size_t least, std::size_t most,
               const char* usage) {
  // The command itself counts as a word, so "get PROPERTY" needs exactly 2. Commands with an open
  // end pass words.size() as the upper limit.
  if (words.size() < least || words.size() > most) throw ToolError(std::string("usage: ") + usage);
}

peer::Duration Seconds(const std::string& text) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The end pointer rejects trailing characters, as in "5s". Writing !(seconds >= 0) instead of
  // seconds < 0 also rejects NaN, for which each of these comparisons is false. Exactly 3600 is
  // accepted.
  if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0) ||
      seconds > 3600) {
    throw ToolError("wait needs a number of seconds up to 3600, not \"" + text + "\"");
  }
  // Goes through a floating-point duration to keep fractions: 0.25 becomes 250 ms.
  return std::chrono::duration_cast<peer::Duration>(std::chrono::duration<double>(seconds));
}

// Runs one command line; false ends the session. Failures leave as ToolError.
bool RunLine(ObjectSession& object, Output& output, const std::string& line) {
  const std::vector<std::string> words = SplitWords(line);
  // Needs at least one word, so `line` must hold more than white space.
  const std::string& command = words.front();
  if (command == "quit" || command == "exit") return false;
  if (command == "help") {
    output.Out(kShellHelp);
  } else if (command == "call") {
    NeedWords(words, 2, words.size(), "call METHOD [VALUE...]");
    values::Message params = values::Message::array();
    for (std::size_t i = 2; i < words.size(); ++i) {
      // Words 0 and 1 are the command and the method, so the first value is "parameter 0" in error
      // texts.
      params.push_back(ParseOperand(words[i], "parameter " + std::to_string(i - 2)));
    }
    CallMember(object, output, words[1], params);
  } else if (command == "get") {
    NeedWords(words, 2, 2, "get PROPERTY");
    GetMember(object, output, words[1]);
  } else if (command == "set") {
    NeedWords(words, 3, 3, "set PROPERTY VALUE");
    SetMember(object, output, words[1], ParseOperand(words[2], "the value"));
  } else if (command == "describe") {
    NeedWords(words, 1, 1, "describe");
    DescribeObject(object, output);
  } else if (command == "send") {
    NeedWords(words, 2, words.size(), "send JSON");
    // Takes the raw text and not the words, so the white space within the JSON stays as typed. A
    // false result becomes a ToolError, so that it is counted like other failures.
    if (!SendRequestText(object, output, RestAfterFirstWord(line), "the request")) {
      throw ToolError("the request failed");
    }
  } else if (command == "wait") {
    NeedWords(words, 2, 2, "wait SECONDS");
    object.Idle(Seconds(words[1]));
    WarnAboutUnasked(object, output);
  } else {
    throw ToolError("unknown command " + command + " (help lists the commands)");
  }
  return true;
}

}  // namespace

int RunShellCommand(CommandContext& context, const Operands& operands) {
  LibrarySession library(context.options, context.output, operands[0]);
  CallbackPolicy policy(context.options.answers, &context.output);
  std::unique_ptr<ObjectSession> object = library.CreateObject(operands[1], policy, true);
  LineReader reader(context.input, operands[1] + "> ");
  if (reader.Interactive()) {
    context.output.Out("extrun-platform shell: an object of " + operands[1] +
                       "; help lists the commands");
  }
  int failed = 0;
  std::string line;
  for (int lineNumber = 1; reader.Next(line); ++lineNumber) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    // Skipped lines still advance lineNumber, which keeps the reported numbers in step with the
    // input.
    if (first == std::string::npos || line[first] == '#') continue;
    const std::string place = "line " + std::to_string(lineNumber);
    try {
      if (!RunLine(*object, context.output, line)) break;
    } catch (const HostLostError&) {
      throw;
    } catch (const ToolError& error) {
      ++failed;
      // Someone typing sees at once which line failed; piped input needs the line number.
      context.output.Err(reader.Interactive() ? std::string("error: ") + error.what()
                                              : place + ": " + error.what());
    }
  }
  // Reached after quit as well as at the end of the input, and before failed commands are turned
  // into an exception.
  library.Finish(*object);
  if (failed > 0) {
    throw ToolError(std::to_string(failed) + " command" + (failed == 1 ? "" : "s") + " failed");
  }
  return 0;
}

}  // namespace tool
