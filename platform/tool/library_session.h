// A started host that has loaded the component library named on the command line, and what
// every command does around the objects it creates.
#ifndef EXTRUN_TOOL_LIBRARY_SESSION_H_
#define EXTRUN_TOOL_LIBRARY_SESSION_H_

#include <memory>
#include <optional>
#include <string>

#include "tool/callback_policy.h"
#include "tool/command_line.h"
#include "tool/host_record.h"
#include "tool/host_session.h"
#include "tool/object_session.h"
#include "tool/output.h"

namespace tool {

// The path to hand the host: an existing file as an absolute path (the host's dlopen would
// search the library path for a name without a slash); a name without a slash that names no
// file as it is, for dlopen to search. Throws ToolError for a path with a slash that names no
// file, and for a directory.
std::string PrepareLibraryPath(const std::string& given);

class LibrarySession {
 public:
  // Starts the host, has it load the library (init) and reads its class list (37). Throws
  // ToolError when the library is missing or cannot be loaded.
  LibrarySession(const ToolOptions& options, Output& output, const std::string& library);

  HostSession& Host() { return *host_; }
  const ClassList& Classes() const { return classes_; }
  const std::string& LibraryPath() const { return path_; }

  // An object of `className`; a failed creation says which classes the library has.
  std::unique_ptr<ObjectSession> CreateObject(const std::string& className, CallbackPolicy& policy,
                                              bool printEvents,
                                              EventForm eventForm = EventForm::kText);
  // After the last request: listens for events for --wait-events, warns about call-backs that
  // came while no request was under way, releases the object, ends the host and warns about
  // the call-backs it refused. Throws HostLostError when the host crashes on the way.
  void Finish(ObjectSession& object);

 private:
  // One warning line for each call-back the host refused because the component made it while
  // no call into it was under way, as the host's traces say.
  void WarnAboutRefused();

  const ToolOptions& options_;
  Output& output_;
  std::string path_;
  // Where the host traces, so that its refusals can be read back; none when the traces go to a
  // directory of the caller's (check's own, or EXTRUN_TRACE_DIR of the tool's environment).
  std::optional<HostRecord> record_;
  std::unique_ptr<HostSession> host_;
  ClassList classes_;
};

// One warning line for each message that came on the object channel while no request was
// under way.
void WarnAboutUnasked(ObjectSession& object, Output& output);

}  // namespace tool

#endif  // EXTRUN_TOOL_LIBRARY_SESSION_H_
