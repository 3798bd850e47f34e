#include "tool/library_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tool/host_ending.h"
#include "tool/tool_error.h"

namespace tool {
namespace {

constexpr char kTraceDirectoryVariable[] = "EXTRUN_TRACE_DIR";

// Changes a copy, so the caller's options keep the program as it was given.
HostOptions WithProgram(HostOptions options) {
  options.program = ResolveHostProgram(options.program);
  return options;
}

// Whether the host's traces already go where someone else wants them.
bool TracesDirected(const HostOptions& options) {
  for (const auto& variable : options.environment) {
    if (variable.first == kTraceDirectoryVariable) return true;
  }
  return std::getenv(kTraceDirectoryVariable) != nullptr;
}

// The host's options, tracing into `record` when there is one.
HostOptions Traced(HostOptions options, const std::optional<HostRecord>& record) {
  if (record) options.environment.emplace_back(kTraceDirectoryVariable, record->Directory());
  return options;
}

std::optional<HostRecord> NewRecord(const HostOptions& options) {
  if (TracesDirected(options)) return std::nullopt;
  return std::make_optional<HostRecord>();
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::string PrepareLibraryPath(const std::string& given) {
  if (given.empty()) throw ToolError("no library given: LIB is empty");
  struct stat status {};
  if (::stat(given.c_str(), &status) != 0) {
    if (given.find('/') != std::string::npos) throw ToolError("library not found: " + given);
    return given;
  }
  if (S_ISDIR(status.st_mode)) throw ToolError("not a library: " + given + " is a directory");
  // With the working directory /work, an existing lib/a.so becomes /work/lib/a.so, while a path
  // from the root needs no change.
  if (given.front() == '/') return given;
  char directory[4096];
  if (::getcwd(directory, sizeof directory) == nullptr) return given;
  return std::string(directory) + "/" + given;
}

LibrarySession::LibrarySession(const ToolOptions& options, Output& output,
                               const std::string& library)
    : options_(options),
      output_(output),
      path_(PrepareLibraryPath(library)),
      record_(NewRecord(options.host)),
      host_(std::make_unique<HostSession>(WithProgram(Traced(options.host, record_)), output)) {
  host_->Init(path_);
  classes_ = host_->ListClasses();
  // The host answers attach type 0 with no class list exactly when dlopen failed.
  if (classes_.attachType == 0 && classes_.text.empty()) {
    const std::string loader = host_->Capture().LoadFailure();
    if (path_.find('/') == std::string::npos) {
      throw ToolError("library not found or not loadable: " + library +
                      (loader.empty() ? "" : " (" + loader + ")"));
    }
    throw ToolError("cannot load library " + library + ": " +
                    (loader.empty() ? "not a shared library for this machine, or a library it "
                                      "needs is missing"
                                    : loader));
  }
}

std::unique_ptr<ObjectSession> LibrarySession::CreateObject(const std::string& className,
                                                            CallbackPolicy& policy,
                                                            bool printEvents, EventForm eventForm) {
  try {
    return std::make_unique<ObjectSession>(*host_, className, policy, printEvents, eventForm);
  } catch (const ObjectNotCreatedError& error) {
    const std::string attach = host_->Capture().AttachFailure(className);
    std::string reason = attach.empty() ? " (its object failed to start)" : ": " + attach;
    bool listed = false;
    for (const std::string& name : classes_.names) listed = listed || name == className;
    if (!listed) reason += " (the library's classes: " + Joined(classes_.names) + ")";
    throw ObjectNotCreatedError(error.what() + reason);
  }
}

void LibrarySession::Finish(ObjectSession& object) {
  object.Idle(options_.waitEvents);
  WarnAboutUnasked(object, output_);
  const std::string unreleased = object.Release();
  if (!unreleased.empty()) output_.Err("warning: " + unreleased);
  const peer::ExitInfo ending = host_->Quit();
  WarnAboutRefused();
  if (ending.signaled) {
    throw HostLostError(DescribeEnding(host_->Options().program, ending) + " while quitting");
  }
}

void LibrarySession::WarnAboutRefused() {
  if (!record_) return;
  for (const std::string& name : record_->StrayCallBacks()) {
    output_.Err("warning: " + StrayCallBackText(name) + " (nothing was sent)");
  }
}

void WarnAboutUnasked(ObjectSession& object, Output& output) {
  for (const values::Message& message : object.TakeUnasked()) {
    output.Err("warning: " + CallbackName(MessageType(message)) +
               " came on the object channel while no request was under way");
  }
}

}  // namespace tool
