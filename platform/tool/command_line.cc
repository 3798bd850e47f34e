#include "tool/command_line.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>

#include "tool/tool_error.h"
#include "tool/value_notation.h"

namespace tool {

// The header's extern declaration gives this const array external linkage. The text is not derived
// from the tables below or from the default values, so a new command, option or default has to be
// changed here as well.
const char kUsage[] = R"(Usage: extrun-platform [OPTIONS] COMMAND ARGUMENTS...

Drives extrun, the host of native add-in components, the way a platform does: starts it,
has it load the component library LIB, and works with objects of the library's classes.

Commands:
  classes LIB                       the library's class list and attach type
                                    (with --names: only the class names, one a line)
  describe LIB CLASS                the methods (with parameter defaults) and properties
                                    (with --names: "method NAME" and "property NAME"
                                    lines, both names of every member)
  call LIB CLASS METHOD [VALUE...]  calls METHOD; prints its return value and its parameters
                                    as the method left them (parameters by reference)
  get LIB CLASS PROPERTY            prints the value of PROPERTY
  set LIB CLASS PROPERTY VALUE      writes VALUE into PROPERTY, prints the value read back
  run LIB CLASS SCRIPT              sends the requests of SCRIPT (one JSON message a line;
                                    - reads standard input) to one object, prints each reply
  shell LIB CLASS                   a live session on one object: call, get, set, describe,
                                    send and wait, one command a line (help lists them)
  check LIB [CLASS...]              checks every class (or the ones named) the way a careful
                                    component author would: one line per finding, a summary
  capture show FILE                 a session capture (EXTRUN_CAPTURE=FILE in the host's
                                    environment) as a log, one line a frame or host record
                                    (with --json: one JSON object a line)
  capture stats FILE                a session at a glance: per member its calls, errors,
                                    call-backs, bytes in and out, latency and unanswered
                                    calls; per object when it was created, when it ended
                                    and why (with --json: one JSON object a line)
  replay FILE                       plays the platform's side of a captured session against
                                    a fresh host and reports the first answer that differs
                                    (with --library PATH: against another build of the
                                    library)

METHOD and PROPERTY are either of the member's two names, or its number; a member the
description does not list is refused before anything is sent.

Values are JSON (quote texts for the shell: '"World"'), and two kinds have
words of their own:
  @date:2024-01-15T10:30:05   a date and time of day (@date:2024-01-15 is midnight)
  @hex:DEADBEEF               binary data (@base64:3q2+7w== gives the same bytes)
Inside a JSON value such a word is written as a text ("@hex:00FF"); "@@..." is a text
starting with "@". Dates and binary data are printed back the same way (binary as @hex).
In a run script a "metNumber" or "propNumber" may also be a member's name.

Options:
  --host PATH            the host program (default: $EXTRUN_HOST, else the extrun
                         installed beside this tool, else the one built with it)
  --app-type N           application type given to the host (default 1; types 3 and 6
                         have no callback channel, so no events)
  --platform-version TEXT
                         platform version given to the host (default 1.0.0)
  --locale TEXT          the object's locale (default: empty, the host takes $LANG)
  --lang-code CODE       the object's language code (default en)
  --timeout SECONDS      the longest wait for the host and for each answer (default 10)
  --wait-events SECONDS  how long to go on listening for events after the last request
                         (default 0)
  --confirm=yes|no       the answer to the component's confirmation requests (default yes)
  --alert-result=yes|no  the answer to its alerts (default yes)
  --value NAME=VALUE     a stored value the component can read (repeatable); the values it
                         writes are stored as well
  --queue-depth N        the event queue depth reported to the component (default 0); the
                         component setting a depth changes it
  --no-call              check only describes and reads and writes the properties, for
                         libraries whose calls act on the world outside (by default it
                         calls every method with arguments of every kind, then plays
                         seeded sequences of calls; --call is that default)
  --seed N               check plays the sequences of seed N (default: a fresh seed,
                         printed in the summary and in each finding)
  --no-strict            start the host without its strict mode (see below)
  --verbose, --trace     print every message exchanged with the host, with its direction
  --names                names only, for scripts and shell completion (classes and
                         describe)
  --json                 capture show and capture stats print one JSON object a line
  --library PATH         replay loads PATH instead of the captured library
  -h, --help             print this help
  --version              print the version of extrun-platform

The host runs in strict mode unless --no-strict is given (a host that a platform starts does
not): every buffer the component hands over must be a block from IMemoryManager::Allocate,
every text is read only inside its block, and the parameter records of a call end at an
inaccessible page. Each fault is reported with what the component did and what it should do
instead, and the request fails.

Events are printed on standard output as they arrive (by run as {"event":{...}} lines amid
the replies, so that its output stays JSON Lines); status texts, error reports, alerts,
confirmations and the component's other call-backs on standard error. Control characters in
texts from files, components and the host are printed escaped (\x1b, \r, \0).

Exit status:
  0   all went well (replay: the host answered as captured)
  1   an error, check found something, or replay found a difference
  2   a command line that cannot be used, or a capture that cannot be read
)";

namespace {

// One row per command: its name, the inclusive bounds on the operand count without the command
// word, and the tail of the usage line shown when the count does not fit.
struct CommandShape {
  const char* name;
  std::size_t minOperands;
  std::size_t maxOperands;
  const char* synopsis;
};

// No size can exceed this, so the upper bound test never refuses such a row.
constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

constexpr CommandShape kCommands[] = {
    {"classes", 1, 1, "classes LIB"},
    {"describe", 2, 2, "describe LIB CLASS"},
    {"call", 3, kUnlimited, "call LIB CLASS METHOD [VALUE...]"},
    {"get", 3, 3, "get LIB CLASS PROPERTY"},
    {"set", 4, 4, "set LIB CLASS PROPERTY VALUE"},
    {"run", 3, 3, "run LIB CLASS SCRIPT"},
    {"shell", 2, 2, "shell LIB CLASS"},
    {"check", 1, kUnlimited, "check LIB [CLASS...]"},
    {"capture", 2, 2, "capture show|stats FILE"},
    {"replay", 1, 1, "replay FILE"},
};

constexpr const char* kValuedOptions[] = {
    "--host",        "--app-type", "--platform-version", "--locale", "--lang-code",   "--timeout",
    "--wait-events", "--confirm",  "--alert-result",     "--value",  "--queue-depth", "--library",
    "--seed",
};

// The options that take no value.
constexpr const char* kFlagOptions[] = {"--help", "--version", "--verbose", "--trace",    "--names",
                                        "--call", "--json",    "--no-call", "--no-strict"};

// The commands --names goes with.
constexpr const char* kNamingCommands[] = {"classes", "describe"};

// Because name is a std::string, the entries are compared by their characters; a plain pointer
// would be compared by address.
template <std::size_t size>
bool Listed(const char* const (&list)[size], const std::string& name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// Converts the whole text or throws; nothing is clamped. from_chars takes no leading blanks or
// plus sign and reports empty or out-of-range text as an error, while 12x converts but leaves end
// at the x.
template <typename Number>
Number ReadInteger(const std::string& option, const std::string& text) {
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw UsageError(option + " needs an integer, not \"" + text + "\"");
  }
  return number;
}

// Accepts fractions and at most 86400 seconds, which is 24 hours. zeroAllowed separates
// --wait-events, where 0 is the default, from --timeout, which has to be above 0.
peer::Duration ReadSeconds(const std::string& option, const std::string& text, bool zeroAllowed) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars also reads inf and nan. A nan compares false against both bounds, so only the
  // isfinite test stops it.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
      seconds < 0 || (!zeroAllowed && seconds == 0) || seconds > 86400) {
    throw UsageError(option + " needs a number of seconds" + (zeroAllowed ? "" : " above 0") +
                     ", not \"" + text + "\"");
  }
  return std::chrono::duration_cast<peer::Duration>(std::chrono::duration<double>(seconds));
}

// The match is exact and in lower case, so Yes is refused. The words true and false are accepted
// although the message offers only yes and no.
bool ReadYesNo(const std::string& option, const std::string& text) {
  if (text == "yes" || text == "true") return true;
  if (text == "no" || text == "false") return false;
  throw UsageError(option + " needs yes or no, not \"" + text + "\"");
}

// Splits at the first equals sign, so B="x=y" gives the name B and the value "x=y" with its own
// sign intact. An empty name is refused; a name given twice keeps the later value.
void ReadStoredValue(const std::string& text, CallbackAnswers& answers) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) {
    throw UsageError("--value needs NAME=VALUE, not \"" + text + "\"");
  }
  try {
    answers.storedValues[text.substr(0, equals)] = ParseValue(text.substr(equals + 1));
  } catch (const ToolError& error) {
    // Rethrown as a usage error with the entry's name, which ParseValue was not given.
    throw UsageError("--value " + text.substr(0, equals) + ": " + error.what());
  }
}

void ApplyOption(const std::string& name, const std::string& value, ToolOptions& options) {
  if (name == "--host") {
    options.host.program = value;
  } else if (name == "--app-type") {
    options.host.appType = ReadInteger<std::int32_t>(name, value);
  } else if (name == "--platform-version") {
    options.host.platformVersion = value;
  } else if (name == "--locale") {
    options.host.locale = value;
  } else if (name == "--lang-code") {
    options.host.languageCode = value;
  } else if (name == "--timeout") {
    options.host.timeout = ReadSeconds(name, value, false);
  } else if (name == "--wait-events") {
    options.waitEvents = ReadSeconds(name, value, true);
  } else if (name == "--confirm") {
    options.answers.confirm = ReadYesNo(name, value);
  } else if (name == "--alert-result") {
    options.answers.alertResult = ReadYesNo(name, value);
  } else if (name == "--value") {
    ReadStoredValue(value, options.answers);
  } else if (name == "--queue-depth") {
    options.answers.queueDepth = ReadInteger<std::int64_t>(name, value);
  } else if (name == "--seed") {
    options.seed = ReadInteger<std::uint64_t>(name, value);
  } else if (name == "--library") {
    if (value.empty()) throw UsageError("--library needs a path");
    options.library = value;
  }
}

void CheckOperands(const CommandLine& line) {
  for (const CommandShape& shape : kCommands) {
    if (line.command != shape.name) continue;
    if (line.operands.size() < shape.minOperands || line.operands.size() > shape.maxOperands) {
      throw UsageError(std::string("usage: extrun-platform [OPTIONS] ") + shape.synopsis);
    }
    if (line.options.namesOnly && !Listed(kNamingCommands, line.command)) {
      throw UsageError("--names goes with classes and describe only");
    }
    if (line.command == "capture" && line.operands.front() != "show" &&
        line.operands.front() != "stats") {
      throw UsageError("unknown capture command " + line.operands.front() +
                       "; usage: extrun-platform [OPTIONS] " + shape.synopsis);
    }
    if (line.options.json && line.command != "capture") {
      throw UsageError("--json goes with capture show and capture stats only");
    }
    if (!line.options.library.empty() && line.command != "replay") {
      throw UsageError("--library goes with replay only");
    }
    if (line.callOption && line.command != "check") {
      throw UsageError("--call and --no-call go with check only");
    }
    if (line.options.seed && line.command != "check") {
      throw UsageError("--seed goes with check only");
    }
    return;
  }
  throw UsageError("unknown command " + line.command);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-' ||
        (argument[1] != '-' && argument != "-h")) {
      words.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") {
      line.help = true;
      continue;
    }
    if (argument == "--version") {
      line.version = true;
      continue;
    }
    if (argument == "--verbose" || argument == "--trace") {
      line.options.host.trace = true;
      continue;
    }
    if (argument == "--no-strict") {
      line.options.host.strict = false;
      continue;
    }
    if (argument == "--names") {
      line.options.namesOnly = true;
      continue;
    }
    if (argument == "--call" || argument == "--no-call") {
      line.options.callMethods = argument == "--call";
      line.callOption = true;
      continue;
    }
    if (argument == "--json") {
      line.options.json = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    if (Listed(kFlagOptions, name)) {
      throw UsageError(name + " takes no value");
    }
    if (!Listed(kValuedOptions, name)) throw UsageError("unknown option " + name);
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      throw UsageError(name + " needs a value");
    }
    ApplyOption(name, value, line.options);
  }
  if (line.help || line.version) return line;
  if (words.empty()) throw UsageError("no command given");
  line.command = words.front();
  line.operands.assign(words.begin() + 1, words.end());
  CheckOperands(line);
  return line;
}

}  // namespace tool
