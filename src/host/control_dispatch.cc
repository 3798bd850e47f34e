#include "host/control_handlers.h"
#include "host/control_types.h"

namespace host {
namespace {

ControlStep HandleNothing(ControlLoopState&, const values::Message&) {
  return ControlStep::kContinue;
}

ControlStep HandleQuit(ControlLoopState&, const values::Message&) { return ControlStep::kEnd; }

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
