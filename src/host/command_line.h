// The two arguments the platform starts the host with, and the one-argument calls a person
// makes.
#ifndef EXTRUN_HOST_COMMAND_LINE_H_
#define EXTRUN_HOST_COMMAND_LINE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct CommandLine {
  std::string controlChannelName;
  std::uint64_t hostId = 0;
};

// Reads a host id as strtoull does in base 10: leading white space and a sign are accepted, a
// minus negates modulo 2^64, and reading stops at the first character that is not a digit.
// Empty when no digit follows the white space and sign, or when the value needs more than
// 64 bits.
std::optional<std::uint64_t> ParseHostId(std::string_view text);

// The arguments after the program name: the control channel name and the host id; further
// arguments are ignored. Empty when there are fewer than two or the id does not parse.
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv);

enum class InformationRequest { kNone, kVersion, kHelp };

// "--version" or "--help" as the only argument. No platform starts the host with a single
// argument, so neither takes anything from the calls it makes; every other call is kNone.
InformationRequest ParseInformationRequest(int argc, const char* const* argv);

}  // namespace host

#endif  // EXTRUN_HOST_COMMAND_LINE_H_
