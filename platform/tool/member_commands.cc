// call LIB CLASS METHOD [VALUE...], get LIB CLASS PROPERTY, set LIB CLASS PROPERTY VALUE
#include <memory>

#include "peer/protocol.h"
#include "tool/commands.h"
#include "tool/library_session.h"
#include "tool/member_lookup.h"
#include "tool/tool_error.h"
#include "tool/value_notation.h"

namespace tool {
namespace {

// A value given on the command line; its errors name its place.
values::Message ValueOperand(const std::string& text, const std::string& place) {
  try {
    return ParseValue(text);
  } catch (const ToolError& error) {
    throw ToolError(place + ": " + error.what());
  }
}

}  // namespace

int RunCallCommand(CommandContext& context, const Operands& operands) {
  values::Message params = values::Message::array();
  for (std::size_t i = 3; i < operands.size(); ++i) {
    params.push_back(ValueOperand(operands[i], "parameter " + std::to_string(i - 3)));
  }
  LibrarySession library(context.options, context.output, operands[0]);
  CallbackPolicy policy(context.options.answers, &context.output);
  std::unique_ptr<ObjectSession> object = library.CreateObject(operands[1], policy, true);
  const std::int32_t number = ResolveMethod(*object, operands[2]);
  const std::string label = MethodLabel(object->Describe(), number);

  const values::Message reply = object->Request(
      values::Message{{"type", peer::kCallMethodType}, {"metNumber", number}, {"params", params}},
      "while calling " + label);
  ThrowIfRefused(reply, "calling " + label);
  // A failed call hands back nothing of its own: no return value, the parameters as sent.
  const bool succeeded = Succeeded(reply);
  if (succeeded && reply.contains("hasRetVal") && reply["hasRetVal"] == true &&
      reply.contains("retVal")) {
    context.output.Out("return value: " + FormatValue(reply["retVal"]));
  }
  if (succeeded && reply.contains("params") && reply["params"].is_array() &&
      !reply["params"].empty()) {
    context.output.Out("params: " + FormatValue(reply["params"]));
  }
  library.Finish(*object);
  if (!succeeded) throw ToolError("calling " + label + " failed: the component answered false");
  return 0;
}

int RunGetCommand(CommandContext& context, const Operands& operands) {
  LibrarySession library(context.options, context.output, operands[0]);
  CallbackPolicy policy(context.options.answers, &context.output);
  std::unique_ptr<ObjectSession> object = library.CreateObject(operands[1], policy, true);
  const std::int32_t number = ResolveProperty(*object, operands[2]);
  const std::string label = PropertyLabel(object->Describe(), number);

  const values::Message reply =
      object->Request(values::Message{{"type", peer::kGetPropertyType}, {"propNumber", number}},
                      "while reading " + label);
  ThrowIfRefused(reply, "reading " + label);
  const bool succeeded = Succeeded(reply);
  if (succeeded && reply.contains("value")) context.output.Out(FormatValue(reply["value"]));
  library.Finish(*object);
  if (!succeeded) throw ToolError("reading " + label + " failed: the component answered false");
  return 0;
}

int RunSetCommand(CommandContext& context, const Operands& operands) {
  const values::Message value = ValueOperand(operands[3], "the value");
  LibrarySession library(context.options, context.output, operands[0]);
  CallbackPolicy policy(context.options.answers, &context.output);
  std::unique_ptr<ObjectSession> object = library.CreateObject(operands[1], policy, true);
  const std::int32_t number = ResolveProperty(*object, operands[2]);
  const std::string label = PropertyLabel(object->Describe(), number);

  const values::Message reply = object->Request(
      values::Message{{"type", peer::kSetPropertyType}, {"propNumber", number}, {"value", value}},
      "while writing " + label);
  ThrowIfRefused(reply, "writing " + label);
  const bool succeeded = Succeeded(reply);
  library.Finish(*object);
  if (!succeeded) throw ToolError("writing " + label + " failed: the component answered false");
  return 0;
}

}  // namespace tool
