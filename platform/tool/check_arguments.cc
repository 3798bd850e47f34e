#include "tool/check_arguments.h"

#include <algorithm>

#include "tool/value_notation.h"

namespace tool {
namespace {

// Long enough to overrun a buffer of a few hundred characters.
constexpr std::size_t kLongTextLength = 600;

// The value of a parameter whose own kind is not what a call tries.
values::Message PlainArgument() { return values::Message("a"); }

// Few enough that keys repeat within a sequence.
const std::vector<values::Message>& Pool() {
  static const std::vector<values::Message> pool = {values::Message("a"), values::Message("b"),
                                                    values::Message(1), values::Message(2)};
  return pool;
}

values::Message DrawValue(SequenceRandom& random) {
  // One value in four of any kind, the others from the pool.
  if (random.Below(4) == 0) {
    const std::vector<values::Message>& kinds = ValuesOfEachKind();
    return kinds[random.Below(kinds.size())];
  }
  return Pool()[random.Below(Pool().size())];
}

}  // namespace

const std::vector<values::Message>& ValuesOfEachKind() {
  static const std::vector<values::Message> kinds = {
      values::Message(1),
      values::Message(2.5),
      values::Message(true),
      values::Message("a"),
      values::Message(""),
      values::Message(std::string(kLongTextLength, 'x')),
      ParseValue("@date:2024-02-29T12:30:05"),
      ParseValue("@hex:00FF7F"),
      values::Message(nullptr),
  };
  return kinds;
}

std::vector<values::Message> ArgumentLists(const MethodEntry& method) {
  const std::size_t count = static_cast<std::size_t>(std::max(method.paramCount, 0));
  std::vector<values::Message> lists;
  const auto add = [&lists](values::Message arguments) {
    if (std::find(lists.begin(), lists.end(), arguments) == lists.end()) {
      lists.push_back(std::move(arguments));
    }
  };
  // The parameters from the first one with a default on are left to their defaults.
  std::size_t given = count;
  while (given > 0 && given <= method.hasDefault.size() && method.hasDefault[given - 1]) --given;
  values::Message defaults = values::Message::array();
  for (std::size_t position = 0; position < given; ++position) defaults.push_back(PlainArgument());
  add(defaults);
  for (std::size_t position = 0; position < count; ++position) {
    for (const values::Message& value : ValuesOfEachKind()) {
      values::Message arguments = values::Message::array();
      for (std::size_t other = 0; other < count; ++other) {
        arguments.push_back(other == position ? value : PlainArgument());
      }
      add(std::move(arguments));
    }
  }
  if (count > 1) {
    for (const values::Message& value : ValuesOfEachKind()) {
      add(values::Message(values::Message::array_t(count, value)));
    }
  }
  return lists;
}

std::uint64_t SequenceRandom::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t SequenceSeed(std::uint64_t seed, const std::string& className, int sequence) {
  // FNV-1a of the class name, so that checking one class alone plays what a whole check does.
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const unsigned char c : className) hash = (hash ^ c) * 0x100000001B3ull;
  SequenceRandom mixer(seed ^ hash);
  mixer.Next();
  return mixer.Next() + static_cast<std::uint64_t>(sequence);
}

std::vector<Step> DrawSequence(const std::vector<SequenceAction>& actions, SequenceRandom& random,
                               std::size_t count) {
  std::vector<Step> steps;
  for (std::size_t i = 0; i < count; ++i) {
    const SequenceAction& action = actions[random.Below(actions.size())];
    Step step;
    step.kind = action.kind;
    if (action.method != nullptr) {
      step.number = action.method->number;
      step.name = action.method->names[0];
      step.value = values::Message::array();
      for (std::int32_t position = 0; position < action.method->paramCount; ++position) {
        step.value.push_back(DrawValue(random));
      }
    } else {
      step.number = action.property->number;
      step.name = action.property->names[0];
      if (action.kind == StepKind::kWrite) step.value = DrawValue(random);
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace tool
