/*
 * Holds a temporary directory for traces and picks the names of stray call-backs out of the files
 * directly inside it. The directory is removed with the object, so StrayCallBacks has to be asked
 * before that.
 */
#include "tool/host_record.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "peer/protocol.h"
#include "tool/tool_error.h"

namespace tool {

HostRecord::HostRecord() {
  std::string pattern = (std::filesystem::temp_directory_path() / "extrun-check.XXXXXX").string();
  // mkdtemp fills in the X characters in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw ToolError("cannot create a directory for traces");
  directory_ = pattern;
}

HostRecord::~HostRecord() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::string StrayCallBackText(const std::string& name) {
  return name +
         " was called while no call into the component was under way and was answered as failed";
}

std::vector<std::string> HostRecord::StrayCallBacks() const {
  std::vector<std::string> names;
  std::error_code error;
  // If the directory cannot be opened, the loop has no entries and the result is empty.
  for (const auto& entry : std::filesystem::directory_iterator(directory_, error)) {
    std::ifstream trace(entry.path());
    for (std::string line; std::getline(trace, line);) {
      if (line.rfind(peer::kStrayCallBackTrace, 0) != 0) continue;
      // sizeof counts the terminating null, hence the minus one.
      const std::string name = line.substr(sizeof peer::kStrayCallBackTrace - 1);
      // Each name is kept once, in the order first met.
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  return names;
}

}  // namespace tool
