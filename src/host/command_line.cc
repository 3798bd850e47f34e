/*
 * Reads the host's arguments two separate ways: three or more, counting the program name, can form
 * a launch command line, while exactly two can form an information request.
 */
#include "host/command_line.h"

#include <cerrno>
#include <cstdlib>

namespace host {

std::optional<std::uint64_t> ParseHostId(std::string_view text) {
  // strtoull needs a terminated text; an embedded zero ends the number like any non-digit.
  const std::string terminated(text);
  const char* begin = terminated.c_str();
  char* end = nullptr;
  // strtoull sets errno on overflow but never clears it, so a stale ERANGE would reject a valid
  // id.
  errno = 0;
  const unsigned long long value = std::strtoull(begin, &end, 10);
  // An unmoved end means no digits were read, which tells "abc" from a real "0".
  if (end == begin || errno == ERANGE) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv) {
  // Arguments after the id are ignored.
  if (argc < 3) return std::nullopt;
  std::optional<std::uint64_t> hostId = ParseHostId(argv[2]);
  if (!hostId) return std::nullopt;
  return CommandLine{argv[1], *hostId};
}

InformationRequest ParseInformationRequest(int argc, const char* const* argv) {
  if (argc != 2) return InformationRequest::kNone;
  const std::string_view argument = argv[1];
  if (argument == "--version") return InformationRequest::kVersion;
  if (argument == "--help") return InformationRequest::kHelp;
  return InformationRequest::kNone;
}

}  // namespace host
