#include <string>
#include <utility>

#include "host/control_handlers.h"
#include "host/control_types.h"
#include "host/probe_library.h"
#include "values/lib_exception.h"
#include "values/utf.h"

namespace host {

ControlStep HandleListClasses(ControlLoopState& state, const values::Message& message) {
  const std::int32_t addinType = values::ToInt32(values::Member(message, "addntype"));
  std::u16string classNames;
  const int attachType =
      ProbeComponentLibrary(values::ToUtf16(state.componentPath), addinType, classNames);
  // A list that is not valid UTF-16 is the library's fault: the platform hears that the list
  // could not be read, and the host goes on.
  std::string names;
  bool readable = true;
  try {
    names = values::ToUtf8(classNames);
  } catch (const values::lib_exception&) {
    readable = false;
  }
  state.controlChannel.Write(values::Message{{"type", kListClassesReplyType},
                                             {"classes_name", std::move(names)},
                                             {"ConnType", attachType},
                                             {"result", readable}});
  return ControlStep::kContinue;
}

}  // namespace host
