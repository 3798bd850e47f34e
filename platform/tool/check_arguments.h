// The arguments check calls methods with, and the seeded sequences of steps it plays on one
// object. Everything here depends only on the description and the seed, so that a seed given
// again gives the same steps.
#ifndef EXTRUN_TOOL_CHECK_ARGUMENTS_H_
#define EXTRUN_TOOL_CHECK_ARGUMENTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tool/check_steps.h"
#include "tool/description.h"
#include "values/message.h"

namespace tool {

// A value of each kind a parameter can be given: integer, float, boolean, text, empty text,
// long text, date, binary, null.
const std::vector<values::Message>& ValuesOfEachKind();

// The argument lists of the single calls of `method`: none (the declared defaults fill every
// parameter that has one, the others get a text), then every parameter given a value of each
// kind in turn, the others a text; then all parameters of one kind at a time.
std::vector<values::Message> ArgumentLists(const MethodEntry& method);

// Splitmix64: the same numbers for the same seed on every platform.
class SequenceRandom {
 public:
  explicit SequenceRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // A number below `count` (which is above 0).
  std::size_t Below(std::size_t count) { return static_cast<std::size_t>(Next() % count); }

 private:
  std::uint64_t state_;
};

// The seed of sequence `sequence` of `className`, from the check's seed.
std::uint64_t SequenceSeed(std::uint64_t seed, const std::string& className, int sequence);

// What a sequence may do: call a method, read or write a property.
struct SequenceAction {
  StepKind kind;
  const MethodEntry* method = nullptr;
  const PropertyEntry* property = nullptr;
};

// Step `count` steps drawn from `actions` (which is not empty) with `random`; the values come
// mostly from a small pool, so that a later call meets what an earlier one stored.
std::vector<Step> DrawSequence(const std::vector<SequenceAction>& actions, SequenceRandom& random,
                               std::size_t count);

}  // namespace tool

#endif  // EXTRUN_TOOL_CHECK_ARGUMENTS_H_
