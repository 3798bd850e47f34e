#include "tool/check_replies.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "peer/protocol.h"
#include "tool/channel.h"
#include "tool/member_lookup.h"
#include "tool/value_notation.h"

namespace tool {
namespace {

// How the host's strict mode starts the error message for a buffer of the component that
// breaks the allocator's rules.
constexpr std::string_view kStrictFaultPrefix = peer::kStrictFaultPrefix;

std::string ErrorText(const values::Message& reply) {
  const auto description = reply.find("error_descr");
  return description != reply.end() && description->is_string() ? description->get<std::string>()
                                                                : "";
}

// The host answers a request that a component's exception left with an error message that
// says so ("Unknown exception" for one that is no std::exception).
bool NamesException(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("exception") != std::string::npos || lower.find("escaped") != std::string::npos;
}

}  // namespace

bool IsError(const values::Message& reply) { return MessageType(reply) == peer::kErrorType; }

bool IsStrictFault(const values::Message& reply) {
  return IsError(reply) && ErrorText(reply).rfind(kStrictFaultPrefix, 0) == 0;
}

std::string Refusal(const values::Message& reply) {
  const std::string text = ErrorText(reply);
  if (text.empty()) return FormatValue(reply);
  if (IsStrictFault(reply)) {
    return "the host's strict mode refuses it: " + text.substr(kStrictFaultPrefix.size());
  }
  return "the host answers with the error \"" + text + "\"";
}

std::optional<Fault> JudgeReply(const values::Message& reply,
                                const std::vector<std::int64_t>& callbacks, bool returnsValue) {
  if (IsStrictFault(reply)) return Fault{"strict", Refusal(reply)};
  if (IsError(reply)) {
    if (NamesException(ErrorText(reply))) {
      return Fault{"exception", "an exception escaped from the component (" + Refusal(reply) + ")"};
    }
    if (std::find(callbacks.begin(), callbacks.end(), peer::kReportErrorType) != callbacks.end()) {
      return std::nullopt;
    }
    return Fault{"unreported",
                 "it fails (" + Refusal(reply) + "), and the component reported no error"};
  }
  if (returnsValue && Succeeded(reply) &&
      (!reply.contains("retVal") || reply["retVal"] == values::Message::object())) {
    return Fault{"empty", "the method returns a value, but the call left the result empty"};
  }
  return std::nullopt;
}

}  // namespace tool
