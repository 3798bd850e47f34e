// What check makes of the host's answer to one of its requests: the faults a reply shows.
#ifndef EXTRUN_TOOL_CHECK_REPLIES_H_
#define EXTRUN_TOOL_CHECK_REPLIES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "values/message.h"

namespace tool {

bool IsError(const values::Message& reply);
// Whether the host's strict mode refused a buffer of the component in `reply`.
bool IsStrictFault(const values::Message& reply);
// Why the host answered with the error message: its description.
std::string Refusal(const values::Message& reply);

struct Fault {
  // Tells faults of one member apart, so that each is reported once: "strict", "exception",
  // "unreported", "empty".
  std::string kind;
  // What is wrong, to follow the step ("the host's strict mode refuses it: ...").
  std::string text;
};

// The fault a reply to a request shows: a buffer strict mode refuses, an exception that escaped
// the component, an error message the component reported nothing for (`callbacks` are the
// call-backs that came during the request), or, with `returnsValue`, a successful call that
// left its result empty. Nullopt for a sound reply, which includes the component refusing
// (answering false).
std::optional<Fault> JudgeReply(const values::Message& reply,
                                const std::vector<std::int64_t>& callbacks, bool returnsValue);

}  // namespace tool

#endif  // EXTRUN_TOOL_CHECK_REPLIES_H_
