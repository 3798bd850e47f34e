// The reply to a method call (type 3): the request's members with the outcome of the call
// added or replaced. Both routes of a call name its members from here: the general one sets
// them on the request, the plain one writes them as CBOR in the order below, which is the
// order in which the encoder writes a map's members. Both take from here what the reply
// carries (OutcomeOf) and which refusal of the encoder fails it (FirstRefused); the adapter's
// CallMethodWith reads what the component left in the one order both routes share.
#ifndef EXTRUN_VALUES_CALL_REPLY_H_
#define EXTRUN_VALUES_CALL_REPLY_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace values::call_reply {

inline constexpr char kClsId[] = "cls_id";
inline constexpr char kHasRetVal[] = "hasRetVal";
inline constexpr char kMetNumber[] = "metNumber";
inline constexpr char kParams[] = "params";
inline constexpr char kResult[] = "result";
inline constexpr char kRetVal[] = "retVal";
inline constexpr char kType[] = "type";

// How many members the reply has.
inline constexpr int kMembers = 7;

static_assert(std::string_view(kClsId) < kHasRetVal && std::string_view(kHasRetVal) < kMetNumber &&
                  std::string_view(kMetNumber) < kParams && std::string_view(kParams) < kResult &&
                  std::string_view(kResult) < kRetVal && std::string_view(kRetVal) < kType,
              "the members in the order of their keys");

// What the reply tells of a call besides the request's own members.
struct Outcome {
  // "result": what the component answered; false for a call that did not reach a component.
  bool succeeded = false;
  // "params": the parameter records as the component left them; otherwise the request's own
  // "params", as they came.
  bool componentParams = false;
  // "retVal": the value of the result record ({} when it has none); otherwise {}.
  bool componentResult = false;
};

// The outcome of a call the component answered with `succeeded`, of a method of
// `parameterCount` parameters, called as a function when `function`: what the component left
// goes back only from a call that succeeded, the parameters only when the method has any.
constexpr Outcome OutcomeOf(bool succeeded, std::size_t parameterCount, bool function) {
  return {succeeded, succeeded && parameterCount >= 1, succeeded && function};
}

// The outcome of a call that returned before it reached a component (no object is bound):
// that of a failed call.
inline constexpr Outcome kNotReached = OutcomeOf(false, 0, false);

// The member whose value the encoder refuses first (a narrow text that is not UTF-8), which
// fails the reply: it is not sent, and the refusal goes out as the request's error instead.
enum class Refused : std::uint8_t { kNone, kParams, kRetVal };

// Which refusal fails the reply, given whether the encoder refuses the component's parameters
// and its result: only a member the reply carries counts, and "params" comes before "retVal",
// as the encoder walks a map in the order of its keys.
constexpr Refused FirstRefused(const Outcome& outcome, bool paramsRefused, bool retValRefused) {
  static_assert(std::string_view(kParams) < kRetVal, "the encoder's order");
  if (outcome.componentParams && paramsRefused) return Refused::kParams;
  if (outcome.componentResult && retValRefused) return Refused::kRetVal;
  return Refused::kNone;
}

}  // namespace values::call_reply

#endif  // EXTRUN_VALUES_CALL_REPLY_H_
