// The reply to a method call (type 3): the request's members with the outcome of the call
// added or replaced. Both routes of a call name its members from here: the general one sets
// them on the request, the plain one writes them as CBOR in the order below, which is the
// order in which the encoder writes a map's members.
#ifndef EXTRUN_VALUES_CALL_REPLY_H_
#define EXTRUN_VALUES_CALL_REPLY_H_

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

}  // namespace values::call_reply

#endif  // EXTRUN_VALUES_CALL_REPLY_H_
