#include "host/session_capture.h"

#include <unistd.h>

#include <cstdint>
#include <string>

#include "extrun_version.h"
#include "host/setting_warning.h"
#include "transport/capture.h"
#include "transport/process_values.h"

namespace host {

namespace capture = transport::capture;
using transport::capture_format::FieldKey;
using transport::capture_format::RecordKind;

void StartSessionCapture(const std::string& path, int argc, const char* const* argv) {
  if (path.empty()) return;
  if (std::string reason; !capture::Start(path, &reason)) {
    WarnUnusedSetting(capture::kCaptureVariable, path, reason);
    return;
  }
  capture::Fields fields;
  fields.Add(FieldKey::kHostId, transport::HostId())
      .Add(FieldKey::kProcessId, static_cast<std::uint64_t>(getpid()))
      .Add(FieldKey::kVersion, EXTRUN_VERSION);
  for (int i = 0; i < argc; ++i) fields.Add(FieldKey::kArgument, argv[i]);
  capture::Record(RecordKind::kHostStart, fields);
}

void RecordControlLoopEnd(std::string_view reason) {
  if (!capture::Enabled()) return;
  capture::Record(RecordKind::kControlEnd, capture::Fields().Add(FieldKey::kReason, reason));
}

}  // namespace host
