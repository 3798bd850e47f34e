#include "host/host_main.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <optional>
#include <sstream>
#include <string>

#include "host/command_line.h"
#include "host/control_loop.h"
#include "host/control_trace.h"
#include "host/fatal_signal.h"
#include "host/host_settings.h"
#include "host/information.h"
#include "host/library_handle.h"
#include "host/process_setup.h"
#include "host/session_capture.h"
#include "orb/ipc/channel.h"
#include "site/object_counters.h"
#include "site/slow_call_watch.h"
#include "transport/capture.h"
#include "transport/msg_read_writer.h"
#include "transport/process_values.h"
#include "values/terminal_text.h"

#if defined(__SANITIZE_ADDRESS__)
#define EXTRUN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EXTRUN_LEAK_CHECKED 1
#endif
#endif
#if EXTRUN_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace host {
namespace {

// The one line for a command line that cannot be used; the help says more.
constexpr char kUsageLine[] = "Usage: extrun CHANNEL ID (extrun --help explains)\n";

// A person who starts the host by hand sees why it ends at once; the platform, which starts it
// with two good arguments, never sees a line. Standard error is never written while serving.
void Complain(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// "15" for whole seconds, "0.25" otherwise.
std::string SecondsText(std::chrono::milliseconds time) {
  std::ostringstream text;
  text << std::chrono::duration<double>(time).count();
  return text.str();
}

// The socket name the control channel looked for, without the leading zero byte of the
// abstract namespace; the channel name is the caller's text, so its control characters are
// escaped for the terminal.
std::string ControlSocketName(const CommandLine& commandLine) {
  return values::TerminalText(
      orb::SocketName(commandLine.controlChannelName, commandLine.hostId).substr(1));
}

int ConnectAndServe(const CommandLine& commandLine, const HostSettings& settings,
                    std::chrono::milliseconds controlGiveUp) {
  transport::MsgReadWriter controlChannel(commandLine.hostId, settings.objects.spin);
  const std::string controlTraceName = StartControlTrace(getpid(), settings.traceDirectory);
  if (!controlTraceName.empty()) controlChannel.OpenTrace(controlTraceName);

  if (!controlChannel.Connect(commandLine.controlChannelName, controlGiveUp)) {
    controlChannel.TraceLine("Cannot open pipe...");
    Complain("no listener on " + ControlSocketName(commandLine) + " after " +
             SecondsText(controlGiveUp) + " s\n");
    return 1;
  }
  controlChannel.TraceLine("Working...");
  // Component code loaded later finds the generator seeded; the host draws no numbers itself.
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  // Declared after the channel so that it is closed first once the loop has returned.
  LibraryHandle libraryHandle;
  RunControlLoop(controlChannel, controlTraceName, settings.objects, libraryHandle);
  // The process ends without waiting for its objects. While one lives it holds the library
  // itself, so closing this handle would not unload it, unless the object is just ending: then
  // the unloading would run beside its last steps. The library is left loaded instead. Objects
  // leave the count only after releasing their component, so reading 0 orders their calls
  // into the library before the unloading here.
  if (site::liveObjectCount.load(std::memory_order_acquire) != 0) libraryHandle.KeepLoaded();
  return 0;
}

}  // namespace

int RunHost(int argc, const char* const* argv, std::chrono::milliseconds controlGiveUp) {
  if (const InformationRequest request = ParseInformationRequest(argc, argv);
      request != InformationRequest::kNone) {
    return PrintInformation(request);
  }
  const std::optional<CommandLine> commandLine = ParseCommandLine(argc, argv);
  if (!commandLine) {
    Complain(kUsageLine);
    return 1;
  }
  transport::SetHostId(commandLine->hostId);
  // Every setting, read here alone, before any other thread exists.
  const HostSettings settings = ReadHostSettings();

  DetachStandardStreams();
  // Before the signal handlers: the crash record needs what the capture prepares.
  StartSessionCapture(settings.capturePath, argc, argv);
  WarnUnusedSettings(settings);
  site::SetSlowCallThreshold(settings.slowCallThreshold);
  InstallFatalSignalHandlers();
  IgnoreBrokenPipes();
  RaiseOpenFileLimit();
  try {
    return ConnectAndServe(*commandLine, settings, controlGiveUp);
  } catch (const std::exception&) {
    // Only start-up throws (the loop catches its own errors); it ends as a failed connect does.
    return 1;
  }
}

void EndProcess(int status) {
  // The capture's file is cut to its records; object threads still running record no more.
  transport::capture::Finish();
#if EXTRUN_LEAK_CHECKED
  // _exit skips the leak check that would run at exit; a sanitizer build still wants it.
  __lsan_do_leak_check();
#endif
  _exit(status);
}

}  // namespace host
