#include <string>

#include "host/control_handlers.h"
#include "host/control_types.h"
#include "host/probe_library.h"
#include "values/utf.h"

namespace host {

ControlStep HandleListClasses(ControlLoopState& state, const values::Message& message) {
  const std::int32_t addinType = values::ToInt32(values::Member(message, "addntype"));
  std::u16string classNames;
  const int attachType =
      ProbeComponentLibrary(values::ToUtf16(state.componentPath), addinType, classNames);
  state.controlChannel.Write(values::Message{{"type", kListClassesReplyType},
                                             {"classes_name", values::ToUtf8(classNames)},
                                             {"ConnType", attachType},
                                             {"result", true}});
  return ControlStep::kContinue;
}

}  // namespace host
