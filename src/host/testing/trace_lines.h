// What the end-to-end tests expect of trace files.
#ifndef EXTRUN_HOST_TESTING_TRACE_LINES_H_
#define EXTRUN_HOST_TESTING_TRACE_LINES_H_

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "peer/platform.h"

namespace host::end_to_end {

// A double as an output stream writes it by default.
inline constexpr char kSeconds[] = "[0-9.e+-]+";

inline bool FileExists(const std::string& path) {
  struct stat status = {};
  return ::stat(path.c_str(), &status) == 0;
}

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The lines of a connection to `channel` of `id` made at the first attempt.
inline std::vector<::testing::Matcher<std::string>> ConnectLines(const std::string& channel,
                                                                 std::uint64_t id) {
  return {
      "Begin connecting...",
      "Count: 1",
      "",
      ::testing::MatchesRegex("Connect: " + channel + "\\." + std::to_string(id) +
                              " Duration: " + kSeconds + " s\\.  Opened:1"),
      "",
  };
}

// The first lines of the control trace of a host that connected at once.
inline std::vector<::testing::Matcher<std::string>> ConnectedLines(const peer::Platform& platform) {
  std::vector<::testing::Matcher<std::string>> lines =
      ConnectLines(platform.ControlName(), platform.Id());
  lines.push_back("Working...");
  return lines;
}

}  // namespace host::end_to_end

#endif  // EXTRUN_HOST_TESTING_TRACE_LINES_H_
