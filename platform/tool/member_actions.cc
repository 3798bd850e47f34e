#include "tool/member_actions.h"

#include "peer/protocol.h"
#include "tool/member_lookup.h"
#include "tool/tool_error.h"
#include "tool/value_notation.h"

namespace tool {
namespace {

// The request types in which ReadRequest turns a name in "metNumber" into a number; in other types
// a string there is left alone. TakesPropertyNumber does the same for "propNumber".
bool TakesMethodNumber(std::int64_t type) {
  return type == peer::kCallMethodType || type == peer::kReturnsValueType ||
         type == peer::kMethodNameType || type == peer::kParamDefaultType;
}

bool TakesPropertyNumber(std::int64_t type) {
  return type == peer::kSetPropertyType || type == peer::kGetPropertyType ||
         type == peer::kPropertyNameType;
}

// ThrowIfRefused, saying what the host found wrong with the component when it did.
void ThrowIfFailed(ObjectSession& object, const values::Message& reply, const std::string& action) {
  const std::string fault = object.ComponentFault(reply);
  if (!fault.empty()) throw ToolError(action + " failed: " + fault);
  ThrowIfRefused(reply, action);
}

std::string Plural(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void WarnAboutArguments(const MethodEntry& method, std::size_t given, Output& output) {
  // There is one flag for each parameter, so the size is the number of parameters the method
  // takes.
  const std::size_t taken = method.hasDefault.size();
  const std::string& name = method.names[0];
  if (given > taken) {
    output.Err("warning: " + name + " takes " + Plural(taken, "parameter") + ", " +
               std::to_string(given) + " given: the host passes " +
               (taken == 0 ? std::string("none") : "the first " + std::to_string(taken)));
  }
  // Positions count from 0. With one value given to a method of three parameters where only the
  // last has a default, the loop starts at 1, warns about parameter 1 and skips 2. With too many
  // values it does not run at all.
  for (std::size_t position = given; position < taken; ++position) {
    if (method.hasDefault[position]) continue;
    output.Err("warning: " + name + " parameter " + std::to_string(position) +
               " is not given and has no default: the component gets the empty value");
  }
}

// The property's value from request 8; throws when there is none.
values::Message ReadValue(ObjectSession& object, const PropertyEntry& property) {
  const std::string& name = property.names[0];
  const values::Message reply = object.Request(
      values::Message{{"type", peer::kGetPropertyType}, {"propNumber", property.number}},
      "while reading " + name);
  ThrowIfFailed(object, reply, "reading " + name);
  if (!Succeeded(reply) || !reply.contains("value")) {
    throw ToolError("reading " + name + " failed: the component answered false");
  }
  return reply["value"];
}

// The request of one JSON text, with member names turned into numbers.
values::Message ReadRequest(const ObjectSession& object, const std::string& text,
                            const std::string& place) {
  values::Message request;
  try {
    request = values::ParseJsonText(text);
    ExpandNotation(request);
  } catch (const values::conversion_error& error) {
    throw ToolError(place + ": not a JSON message: " + error.what());
  } catch (const ToolError& error) {
    throw ToolError(place + ": " + error.what());
  }
  // Valid JSON can also be a bare number or an array, so this is settled before the type and the
  // member fields are looked up.
  if (!request.is_object()) throw ToolError(place + ": not a JSON object");
  const std::int64_t type = MessageType(request);
  try {
    // Only a string is resolved: for a method Add with number 3, both "Add" and "3" become 3. A
    // plain number goes out as written, even when the description does not list it.
    if (TakesMethodNumber(type) && request.contains("metNumber") &&
        request["metNumber"].is_string()) {
      request["metNumber"] = ResolveMethod(object, request["metNumber"].get<std::string>()).number;
    }
    if (TakesPropertyNumber(type) && request.contains("propNumber") &&
        request["propNumber"].is_string()) {
      request["propNumber"] =
          ResolveProperty(object, request["propNumber"].get<std::string>()).number;
    }
  } catch (const ToolError& error) {
    throw ToolError(place + ": " + error.what());
  }
  return request;
}

}  // namespace

values::Message ParseOperand(const std::string& text, const std::string& place) {
  try {
    return ParseValue(text);
  } catch (const ToolError& error) {
    throw ToolError(place + ": " + error.what());
  }
}

void CallMember(ObjectSession& object, Output& output, const std::string& given,
                const values::Message& params) {
  const MethodEntry& method = ResolveMethod(object, given);
  const std::string& name = method.names[0];
  WarnAboutArguments(method, params.size(), output);
  const values::Message reply = object.Request(
      values::Message{
          {"type", peer::kCallMethodType}, {"metNumber", method.number}, {"params", params}},
      "while calling " + name);
  ThrowIfFailed(object, reply, "calling " + name);
  // A failed call hands back nothing of its own: no return value, the parameters as sent.
  if (!Succeeded(reply))
    throw ToolError("calling " + name + " failed: the component answered false");
  if (reply.contains("hasRetVal") && reply["hasRetVal"] == true && reply.contains("retVal")) {
    output.Out("return value: " + FormatValue(reply["retVal"]));
  }
  if (reply.contains("params") && reply["params"].is_array() && !reply["params"].empty()) {
    output.Out("params: " + FormatValue(reply["params"]));
  }
}

void GetMember(ObjectSession& object, Output& output, const std::string& given) {
  const PropertyEntry& property = ResolveProperty(object, given);
  if (!property.readable) {
    throw ToolError("reading " + property.names[0] +
                    " refused: the description says it cannot be read (nothing was sent)");
  }
  output.Out(FormatValue(ReadValue(object, property)));
}

void SetMember(ObjectSession& object, Output& output, const std::string& given,
               const values::Message& value) {
  const PropertyEntry& property = ResolveProperty(object, given);
  const std::string& name = property.names[0];
  if (!property.writable) {
    throw ToolError("writing " + name +
                    " refused: the description says it is read-only (nothing was sent)");
  }
  const values::Message reply = object.Request(
      values::Message{
          {"type", peer::kSetPropertyType}, {"propNumber", property.number}, {"value", value}},
      "while writing " + name);
  ThrowIfFailed(object, reply, "writing " + name);
  if (!Succeeded(reply))
    throw ToolError("writing " + name + " failed: the component answered false");
  if (!property.readable) return;
  const values::Message readBack = ReadValue(object, property);
  output.Out(FormatValue(readBack));
  if (readBack != value) {
    output.Err("warning: " + name + " reads back " + FormatValue(readBack) + " after " +
               FormatValue(value) + " was written");
  }
}

bool SendRequestText(ObjectSession& object, Output& output, const std::string& text,
                     const std::string& place) {
  const values::Message request = ReadRequest(object, text, place);
  if (MessageType(request) == peer::kChunkType) {
    object.Send(request, "while sending " + place);
    return true;
  }
  const values::Message reply = object.Request(request, "while serving " + place);
  output.Out(FormatValue(reply));
  const std::string fault = object.ComponentFault(reply);
  if (!fault.empty()) output.Err("error: " + place + ": " + fault);
  return MessageType(reply) != peer::kErrorType &&
         !(reply.contains("result") && reply["result"] == false);
}

}  // namespace tool
