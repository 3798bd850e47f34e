// replay FILE: the captured session against a fresh host.
#include "capture/capture_reader.h"
#include "tool/capture_replay.h"
#include "tool/commands.h"
#include "tool/host_session.h"
#include "tool/terminal_text.h"
#include "tool/tool.h"
#include "tool/tool_error.h"

namespace tool {

int RunReplayCommand(CommandContext& context, const Operands& operands) {
  const std::string& file = operands[0];
  capture::CaptureReader reader(file);
  if (!reader.Error().empty()) {
    context.output.Err("extrun-platform: cannot read the capture " + file + ": " + reader.Error());
    return kExitUsage;
  }
  ReplayOptions options{
      .program = ResolveHostProgram(context.options.host.program),
      .library = context.options.library,
      .timeout = context.options.host.timeout,
      // Where the records end, and why, before any is replayed.
      .surveyed =
          [&](const capture::CaptureReader& surveyed) {
            if (surveyed.Warning().empty()) return;
            // Unused room at the end is no fault of the records before it.
            context.output.Err("warning: " + file + ": " + TerminalText(surveyed.Warning()) +
                               (surveyed.Unfinished() ? "" : "; replaying the records before it"));
          },
  };
  ReplayResult result;
  try {
    result = ReplayCapture(reader, options);
  } catch (const CaptureUnusableError& error) {
    // The reason names what the capture holds (library paths, channels): it stays on its line.
    context.output.Err("extrun-platform: cannot replay " + file + ": " +
                       TerminalText(error.what()));
    return kExitUsage;
  }
  if (!result.difference.empty()) {
    context.output.Out("difference at " + TerminalText(result.difference));
    return kExitFailure;
  }
  const std::string outcome =
      result.crash.empty()
          ? "the host answered as captured"
          : "the host crashed again at the same request: " + TerminalText(result.crash);
  context.output.Out("replayed " + file + ": " + outcome + " (" + std::to_string(result.compared) +
                     " messages compared)");
  for (const std::string& request : result.unanswered) {
    context.output.Out("never answered in the capture: " + TerminalText(request));
  }
  return 0;
}

}  // namespace tool
