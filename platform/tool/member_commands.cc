// call LIB CLASS METHOD [VALUE...], get LIB CLASS PROPERTY, set LIB CLASS PROPERTY VALUE
#include <functional>
#include <memory>
#include <optional>

#include "tool/commands.h"
#include "tool/library_session.h"
#include "tool/member_actions.h"
#include "tool/tool_error.h"

namespace tool {
namespace {

// Creates an object of the class operands[1], runs `action` on it, and finishes the session;
// an error of the action is raised after that, so that the events and warnings come first.
int OnNewObject(CommandContext& context, const Operands& operands,
                const std::function<void(ObjectSession&)>& action) {
  LibrarySession library(context.options, context.output, operands[0]);
  CallbackPolicy policy(context.options.answers, &context.output);
  std::unique_ptr<ObjectSession> object = library.CreateObject(operands[1], policy, true);
  std::optional<ToolError> failure;
  try {
    action(*object);
  } catch (const HostLostError&) {
    throw;
  } catch (const ToolError& error) {
    failure = error;
  }
  library.Finish(*object);
  if (failure) throw *failure;
  return 0;
}

}  // namespace

int RunCallCommand(CommandContext& context, const Operands& operands) {
  values::Message params = values::Message::array();
  for (std::size_t i = 3; i < operands.size(); ++i) {
    params.push_back(ParseOperand(operands[i], "parameter " + std::to_string(i - 3)));
  }
  return OnNewObject(context, operands, [&](ObjectSession& object) {
    CallMember(object, context.output, operands[2], params);
  });
}

int RunGetCommand(CommandContext& context, const Operands& operands) {
  return OnNewObject(context, operands, [&](ObjectSession& object) {
    GetMember(object, context.output, operands[2]);
  });
}

int RunSetCommand(CommandContext& context, const Operands& operands) {
  const values::Message value = ParseOperand(operands[3], "the value");
  return OnNewObject(context, operands, [&](ObjectSession& object) {
    SetMember(object, context.output, operands[2], value);
  });
}

}  // namespace tool
