// The requests check makes of an object, one step each: calling a method with arguments,
// reading a property, writing a property (and reading it back). A step is printed as what it
// does and as the lines of a run script that repeat it.
#ifndef EXTRUN_TOOL_CHECK_STEPS_H_
#define EXTRUN_TOOL_CHECK_STEPS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "values/message.h"

namespace tool {

enum class StepKind { kCall, kRead, kWrite };

struct Step {
  StepKind kind = StepKind::kCall;
  std::int32_t number = 0;
  // The member's first name.
  std::string name;
  // The parameters (an array) of a call, the value of a write.
  values::Message value;
};

// The finding for a call-back of the object channel named `name` that the host answered as
// failed because no call into the component was under way.
std::string StrayCallBackFinding(const std::string& name);

// The request of a call (2), a read (8) or a write (6).
values::Message StepRequest(const Step& step);
// "calling Put("a", 1)", "reading property Count", "writing 3 into property Capacity".
std::string DescribeStep(const Step& step);

// The run script lines that repeat `steps` (members by name; a write is followed by the read
// that checks it).
std::vector<std::string> ScriptLines(const std::vector<Step>& steps);
// One shell command line that replays `steps` on a fresh object of `className`, in strict mode,
// with the tool's `options` ("--timeout", "1").
std::string ReplayCommand(const std::string& library, const std::string& className,
                          const std::vector<Step>& steps,
                          const std::vector<std::string>& options = {});

}  // namespace tool

#endif  // EXTRUN_TOOL_CHECK_STEPS_H_
