// For tests: keeps a test component library loaded and reads the calls it logged.
//
// Holding the library through this object keeps its log alive while the host under test opens
// and closes the same library. Header-only; include it as "components/component_log.h".
#ifndef EXTRUN_TESTING_COMPONENTS_COMPONENT_LOG_H_
#define EXTRUN_TESTING_COMPONENTS_COMPONENT_LOG_H_

#include <dlfcn.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testcomp {

// The lines of a log text, without their line ends.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The lines of the file named by EXTRUN_TEST_COMPONENT_LOG (or EXTRUN_TEST_UNLOAD_MARK) in a
// component that runs in another process; none when the file does not exist.
inline std::vector<std::string> ReadLogFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return SplitLines(text.str());
}

class ComponentLog {
 public:
  // Throws std::runtime_error when the library cannot be loaded.
  explicit ComponentLog(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW)) {
    if (handle == nullptr) throw std::runtime_error("cannot load " + path);
    log = reinterpret_cast<const char* (*)()>(dlsym(handle, "TestLog"));
    clear = reinterpret_cast<void (*)()>(dlsym(handle, "TestLogClear"));
    if (log == nullptr || clear == nullptr) {
      dlclose(handle);
      throw std::runtime_error("no call log in " + path);
    }
  }
  ~ComponentLog() { dlclose(handle); }
  ComponentLog(const ComponentLog&) = delete;
  ComponentLog& operator=(const ComponentLog&) = delete;

  std::vector<std::string> Lines() const { return SplitLines(log()); }
  void Clear() const { clear(); }
  // The lines logged since the last Clear or Take, which clears them.
  std::vector<std::string> Take() const {
    std::vector<std::string> lines = Lines();
    clear();
    return lines;
  }

 private:
  void* handle;
  const char* (*log)() = nullptr;
  void (*clear)() = nullptr;
};

}  // namespace testcomp

#endif  // EXTRUN_TESTING_COMPONENTS_COMPONENT_LOG_H_
