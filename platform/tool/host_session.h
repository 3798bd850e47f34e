// A started host and its control channel: the platform's end of everything that is not one
// object's.
#ifndef EXTRUN_TOOL_HOST_SESSION_H_
#define EXTRUN_TOOL_HOST_SESSION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "peer/host_process.h"
#include "peer/platform.h"
#include "peer/timeouts.h"
#include "tool/channel.h"
#include "tool/host_capture.h"
#include "tool/output.h"
#include "values/message.h"

namespace tool {

struct HostOptions {
  // The host program's path.
  std::string program;
  std::int32_t appType = 1;
  std::string platformVersion = "1.0.0";
  // The object's locale (empty: the host takes $LANG) and language code.
  std::string locale;
  std::string languageCode = "en";
  // The longest wait for the host to connect and for each reply.
  peer::Duration timeout = peer::kDefaultTimeout;
  bool trace = false;
  // The host's strict mode (EXTRUN_STRICT): on unless --no-strict. A host that a platform
  // starts has it off.
  bool strict = true;
  // Variables set in the host's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

// Reply 38: the class list as the library wrote it, split at '|'.
struct ClassList {
  std::string text;
  std::int32_t attachType = 0;
  std::vector<std::string> names;
};

// "2.5 s": a duration as the tool's messages give it.
std::string SecondsText(peer::Duration duration);

// $EXTRUN_HOST when set, else the extrun beside this program (where the two are installed
// together), else the extrun of the build this tool belongs to. `chosen` (from --host) wins.
std::string ResolveHostProgram(const std::string& chosen);

// The tool's platform: a peer::Platform whose control channel the tool traces, and the
// control messages the tool sends.
class HostSession {
 public:
  // Starts the host and accepts its control channel. Throws ToolError when the host cannot be
  // started or does not connect in time (saying how it ended, when it did).
  HostSession(HostOptions options, Output& output);
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;
  // As peer::Platform's: closes the control channel, gives the host a moment to end, then
  // kills what still runs.
  ~HostSession() = default;

  // Init (0) with the library path; throws when the host does not answer. The path is the
  // library whose frames a crash report names.
  void Init(const std::string& libraryPath);
  // List classes (37) for add-in type 2.
  ClassList ListClasses();
  // Count objects (35); `context` as for ThrowLost.
  std::int32_t CountObjects(const std::string& context = "while counting the objects");
  // Quit (12), then waits for the host to end.
  peer::ExitInfo Quit();

  // Throws HostLostError saying how the host ended, or that it closed a channel while it still
  // runs; `context` ("while calling Crash") ends the text.
  [[noreturn]] void ThrowLost(const std::string& context);
  // Throws HostLostError when the host has ended; `context` as for ThrowLost.
  void ThrowIfEnded(const std::string& context);
  // The reply on the control channel; throws when the channel ends or nothing comes in time.
  values::Message ReadControl(const std::string& context);

  // The host's session capture, for the reasons of its failures.
  const HostCapture& Capture() const { return capture_; }
  const HostOptions& Options() const { return options_; }
  Output& Out() { return output_; }
  Output* TraceOutput() { return options_.trace ? &output_ : nullptr; }
  Channel& Control() { return control_; }
  // The platform the objects' sessions are built on (peer::HostedObject).
  peer::Platform& Platform() { return platform_; }

 private:
  // `text`, followed by the host's own account of its failure when its capture has one.
  std::string WithHostFailure(std::string text) const;

  HostOptions options_;
  Output& output_;
  std::string library_;
  // Before the platform: the file outlives the host that writes it.
  HostCapture capture_;
  peer::Platform platform_;
  Channel control_;
};

}  // namespace tool

#endif  // EXTRUN_TOOL_HOST_SESSION_H_
