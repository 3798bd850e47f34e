// The table that routes a control message to its handler, and the handlers short enough to
// read beside it.
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "host/control_handlers.h"
#include "host/probe_library.h"
#include "site/create_hosted_object.h"
#include "site/object_counters.h"
#include "transport/message_types.h"
#include "values/lib_exception.h"
#include "values/utf.h"

namespace host {
namespace {

using namespace transport;

// Creates a hosted object with the current library path; nothing is answered here, the object
// answers on its own channel.
ControlStep HandleCreateObject(ControlLoopState& state, const values::Message& message) {
  site::CreateHostedObject(message, state.componentPath, state.controlTraceName,
                           state.objectSettings, state.descriptorReserve);
  return ControlStep::kContinue;
}

ControlStep HandleNothing(ControlLoopState&, const values::Message&) {
  return ControlStep::kContinue;
}

ControlStep HandleQuit(ControlLoopState&, const values::Message&) { return ControlStep::kEnd; }

// Takes "path" while no object lives and reopens the library either way; without "path"
// answers type 80 and changes nothing.
ControlStep HandleSetLibraryPath(ControlLoopState& state, const values::Message& message) {
  if (!values::HasMember(message, "path")) {
    state.controlChannel.Write(values::Message{{"type", kPathMissingReplyType}, {"retVal", false}});
    return ControlStep::kContinue;
  }
  const bool pathTaken = site::liveObjectCount.load(std::memory_order_acquire) == 0;
  if (pathTaken) state.componentPath = values::ToText(values::Member(message, "path"));
  ReopenLibrary(state);
  state.controlChannel.Write(
      values::Message{{"type", kSetLibraryPathReplyType}, {"retVal", pathTaken}});
  return ControlStep::kContinue;
}

ControlStep HandleCountObjects(ControlLoopState& state, const values::Message&) {
  const std::int32_t count = site::liveObjectCount.load(std::memory_order_acquire);
  state.controlChannel.Write(
      values::Message{{"type", kCountObjectsReplyType}, {"result", true}, {"count", count}});
  return ControlStep::kContinue;
}

// Answers the class list and the attach type of the library.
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

struct ControlRoute {
  std::int32_t type;
  ControlHandler handler;
};

constexpr ControlRoute kControlRoutes[] = {
    {kInitType, HandleInit},
    {kCreateObjectType, HandleCreateObject},
    {kNothingType, HandleNothing},
    {kQuitType, HandleQuit},
    {kSetLibraryPathType, HandleSetLibraryPath},
    {kCountObjectsType, HandleCountObjects},
    {kListClassesType, HandleListClasses},
};

}  // namespace

ControlHandler FindControlHandler(std::int32_t type) {
  for (const ControlRoute& route : kControlRoutes) {
    if (route.type == type) return route.handler;
  }
  return nullptr;
}

}  // namespace host
