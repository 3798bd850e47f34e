#include "tool/host_session.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "peer/protocol.h"
#include "tool/host_ending.h"
#include "tool/tool_error.h"

namespace tool {
namespace {

using namespace std::chrono_literals;

// Long enough for a host that crashed to be reaped.
constexpr peer::Duration kDeathGrace = 1s;

peer::Platform StartPlatform(HostOptions options, const HostCapture& capture) {
  // Last, so that it wins over the tool's own environment and the variables given before.
  options.environment.emplace_back("EXTRUN_STRICT", options.strict ? "1" : "0");
  if (std::optional<std::string> path = capture.HostSetting()) {
    options.environment.emplace_back("EXTRUN_CAPTURE", *path);
  }
  // Asked first: where the spawn itself cannot tell (under an emulator, say), a missing program
  // would only show as a child that exits at once.
  if (!options.program.empty() && ::access(options.program.c_str(), X_OK) != 0) {
    throw ToolError("cannot start the host " + options.program + ": " + std::strerror(errno));
  }
  try {
    return peer::Platform(peer::PlatformOptions{
        .launch = {.program = options.program, .environment = options.environment},
        .connectTimeout = options.timeout,
    });
  } catch (const peer::HostNotConnectedError& error) {
    if (!error.Ending().timedOut) {
      throw ToolError("the host did not connect: " +
                      DescribeEnding(options.program, error.Ending()));
    }
    throw ToolError("the host did not connect within " + SecondsText(options.timeout) + " (" +
                    options.program + ")");
  } catch (const std::system_error& error) {
    throw ToolError("cannot start the host " + options.program + ": " + error.code().message());
  } catch (const std::invalid_argument&) {
    throw ToolError("no host program: give --host PATH or set EXTRUN_HOST");
  }
}

bool IsExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// The directory has no closing slash: /opt/bin/x gives /opt/bin. The result is empty when the link
// cannot be read and also for a program directly under the root, so callers must take empty as "no
// candidate".
std::string ProgramDirectory() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  // readlink writes no terminating zero, so the length it returned has to bound the text.
  const std::string text(path, static_cast<std::size_t>(length));
  const std::size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? "" : text.substr(0, slash);
}

}  // namespace

// to_string gives six decimals, so 2.5 s starts as "2.500000" and loses its zeros to become "2.5".
// For 10 s the erasing stops at the point, leaving "10.", which protects the zero of the whole
// number; the point is then dropped on its own.
std::string SecondsText(peer::Duration duration) {
  const double seconds = std::chrono::duration<double>(duration).count();
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text + " s";
}

// Of the candidates only the neighbouring program is tested here. A path from the option or the
// environment is returned as given, so a wrong one fails in StartPlatform under its own name
// instead of being passed over for another host.
std::string ResolveHostProgram(const std::string& chosen) {
  if (!chosen.empty()) return chosen;
  const char* fromEnvironment = std::getenv("EXTRUN_HOST");
  // A variable that is set but empty counts as unset, and the search goes on.
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  const std::string directory = ProgramDirectory();
  if (!directory.empty() && IsExecutable(directory + "/extrun")) return directory + "/extrun";
  return peer::DefaultHostProgram();
}

HostSession::HostSession(HostOptions options, Output& output)
    : options_(std::move(options)),
      output_(output),
      platform_(StartPlatform(options_, capture_)),
      control_(platform_.Control(), "control", TraceOutput()) {
  capture_.SetHost(platform_.Id(), platform_.Host().Pid());
}

void HostSession::Init(const std::string& libraryPath) {
  // Stored before the write, so that a host lost during loading already has its failure looked up
  // under this path.
  library_ = libraryPath;
  if (!control_.Write(peer::InitMessage(libraryPath, options_.appType, options_.platformVersion))) {
    ThrowLost("while starting");
  }
  // The content of the reply is dropped. Whether the library really loaded shows only in the class
  // list.
  ReadControl("while loading the library");
}

ClassList HostSession::ListClasses() {
  if (!control_.Write(values::Message{{"type", peer::kListClassesType},
                                      {"addntype", peer::kNativeAddInType}})) {
    ThrowLost("while listing the classes");
  }
  const values::Message reply = ReadControl("while listing the classes");
  ClassList list;
  try {
    list.text = values::ToText(values::Member(reply, "classes_name"));
    list.attachType = values::ToInt32(values::Member(reply, "ConnType"));
  } catch (const values::conversion_error& error) {
    throw ToolError(std::string("the host's class list is malformed: ") + error.what());
  }
  // For "A|B" the first round takes A and moves start to 2; the second finds no bar, ends at 3,
  // takes B and moves start to 4, past the size, which stops the loop. Empty pieces are skipped,
  // so "A||B|" also gives just A and B.
  std::size_t start = 0;
  while (start <= list.text.size()) {
    std::size_t end = list.text.find('|', start);
    if (end == std::string::npos) end = list.text.size();
    if (end > start) list.names.push_back(list.text.substr(start, end - start));
    start = end + 1;
  }
  return list;
}

std::int32_t HostSession::CountObjects(const std::string& context) {
  if (!control_.Write(values::Message{{"type", peer::kCountObjectsType}})) ThrowLost(context);
  const values::Message reply = ReadControl(context);
  try {
    return values::ToInt32(values::Member(reply, "count"));
  } catch (const values::conversion_error& error) {
    throw ToolError(std::string("the host's object count is malformed: ") + error.what());
  }
}

peer::ExitInfo HostSession::Quit() {
  // A failed write is no error here: the host may already be gone, and Wait still reports its
  // ending. A host that outlasts the timeout comes back as timedOut, for the caller to judge.
  control_.Write(values::Message{{"type", peer::kQuitType}});
  return platform_.Host().Wait(options_.timeout);
}

void HostSession::ThrowLost(const std::string& context) {
  // A closed channel can be noticed before the process can be reaped, so the wait gives the ending
  // time to appear. If the host still runs afterwards, the text can only say that it closed its
  // channel.
  const peer::ExitInfo info = platform_.Host().Wait(kDeathGrace);
  if (info.timedOut) throw HostLostError(WithHostFailure("the host closed its channel " + context));
  throw HostLostError(WithHostFailure(DescribeEnding(options_.program, info) + " " + context));
}

std::string HostSession::WithHostFailure(std::string text) const {
  const std::string failure = capture_.HostFailure(library_);
  if (!failure.empty()) text += ": " + failure;
  return text;
}

void HostSession::ThrowIfEnded(const std::string& context) {
  // A wait of zero only polls: timedOut then means that the host is still running.
  const peer::ExitInfo info = platform_.Host().Wait(peer::Duration::zero());
  if (!info.timedOut) {
    throw HostLostError(WithHostFailure(DescribeEnding(options_.program, info) + " " + context));
  }
}

values::Message HostSession::ReadControl(const std::string& context) {
  std::optional<values::Message> reply = control_.Read(options_.timeout);
  if (reply) return std::move(*reply);
  // No reply has two causes. A closed channel means a lost host, so ThrowLost finds out how it
  // ended; an open one means that the timeout passed, which is a plain ToolError and not a
  // HostLostError.
  if (control_.Closed()) ThrowLost(context);
  throw ToolError("no answer from the host within " + SecondsText(options_.timeout) + " " +
                  context);
}

}  // namespace tool
