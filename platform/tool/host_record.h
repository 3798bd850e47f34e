// What a host recorded about a component while the tool drove it: the host traces into a
// directory of the tool's own, and the tool reads the faults back from there.
#ifndef EXTRUN_TOOL_HOST_RECORD_H_
#define EXTRUN_TOOL_HOST_RECORD_H_

#include <string>
#include <vector>

namespace tool {

// A call-back that a host refused because it came outside a call, in words: "ShowStatusText was
// called while no call into the component was under way and was answered as failed".
std::string StrayCallBackText(const std::string& name);

// A fresh private directory for the traces of the hosts of one check, removed with the object.
class HostRecord {
 public:
  // Throws ToolError when no directory can be made.
  HostRecord();
  ~HostRecord();
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;

  // The value of EXTRUN_TRACE_DIR for the hosts.
  const std::string& Directory() const { return directory_; }

  // The names of the call-backs that the hosts refused because a thread of the component made
  // them outside the call they belong to, each once, in the order first seen.
  std::vector<std::string> StrayCallBacks() const;

 private:
  std::string directory_;
};

}  // namespace tool

#endif  // EXTRUN_TOOL_HOST_RECORD_H_
