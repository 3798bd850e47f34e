// replay FILE: the captured session against a fresh host.
#include "capture/capture_reader.h"
#include "tool/capture_replay.h"
#include "tool/commands.h"
#include "tool/host_session.h"
#include "tool/tool.h"
#include "tool/tool_error.h"

namespace tool {

// Turns the outcome of a replay into an exit code: kExitUsage when the capture cannot be read or
// used, kExitFailure at a difference, 0 when the compared messages agree. Only
// CaptureUnusableError is caught here; other exceptions pass to the caller.
int RunReplayCommand(CommandContext& context, const Operands& operands) {
  const std::string& file = operands[0];
  const capture::Capture capture = capture::ReadCaptureFile(file);
  if (!capture.error.empty()) {
    context.output.Err("extrun-platform: cannot read the capture " + file + ": " + capture.error);
    return kExitUsage;
  }
  // Unlike an error, a warning does not stop the replay or alter the exit code: if the records
  // before the break match, the result is still 0.
  if (!capture.warning.empty()) {
    context.output.Err("warning: " + file + ": " + capture.warning +
                       "; replaying the records before it");
  }
  ReplayOptions options{
      .program = ResolveHostProgram(context.options.host.program),
      .library = context.options.library,
      .timeout = context.options.host.timeout,
  };
  ReplayResult result;
  try {
    result = ReplayCapture(capture, options);
  } catch (const CaptureUnusableError& error) {
    context.output.Err("extrun-platform: cannot replay " + file + ": " + error.what());
    return kExitUsage;
  }
  // An empty difference is the sign of success.
  if (!result.difference.empty()) {
    context.output.Out("difference at " + result.difference);
    return kExitFailure;
  }
  context.output.Out("replayed " + file + ": the host answered as captured (" +
                     std::to_string(result.compared) + " messages compared)");
  return 0;
}

}  // namespace tool
