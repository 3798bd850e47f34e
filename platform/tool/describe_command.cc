// describe [--names] LIB CLASS
#include <array>
#include <memory>
#include <string>

#include "peer/protocol.h"
#include "tool/commands.h"
#include "tool/library_session.h"
#include "tool/member_actions.h"
#include "tool/member_lookup.h"
#include "tool/terminal_text.h"
#include "tool/text_table.h"
#include "tool/value_notation.h"

namespace tool {
namespace {

const char* YesNo(bool flag) { return flag ? "yes" : "no"; }

// "Methods (3):", or "Methods (3 of 4 listed; the others lack a name):".
std::string Heading(const char* title, std::size_t listed, std::int32_t reported,
                    const Description& description) {
  std::string count = std::to_string(listed);
  // This case is tested first because the lists are then empty. Without it, 2500 reported methods
  // would read "0 of 2500 listed; the others lack a name", which gives the wrong cause.
  if (description.TooManyToList()) {
    count = std::to_string(reported) + ", none listed: the host lists no member of a class " +
            "with more than " + std::to_string(kMostMembersListed) + " members";
  } else if (static_cast<std::int64_t>(listed) != reported) {
    count += " of " + std::to_string(reported) + " listed; the others lack a name";
  }
  return std::string(title) + " (" + count + "):";
}

// "p0, p1 = "!"": the parameters by position, with the defaults the component gives.
std::string Parameters(ObjectSession& object, const MethodEntry& method, Output& output) {
  std::string text;
  // The length of hasDefault, not paramCount, decides how many parameters are shown.
  for (std::size_t position = 0; position < method.hasDefault.size(); ++position) {
    if (!text.empty()) text += ", ";
    text += "p" + std::to_string(position);
    if (!method.hasDefault[position]) continue;
    const std::string action =
        "reading the default of " + method.names[0] + " parameter " + std::to_string(position);
    // Each default costs one request of its own, so a method with three defaults sends three. A
    // parameter without a default sends none.
    const values::Message reply =
        object.Request(values::Message{{"type", peer::kParamDefaultType},
                                       {"metNumber", method.number},
                                       {"paramPos", static_cast<std::int32_t>(position)}},
                       "while " + action);
    // A failed lookup does not stop the description. The warning goes to the error output, the
    // cell reads "p1 = ?", and the loop goes on with the next parameter.
    if (MessageType(reply) == peer::kErrorType || !reply.contains("retVal")) {
      output.Err("warning: " + action + " failed");
      text += " = ?";
    } else {
      text += " = " + FormatValue(reply["retVal"]);
    }
  }
  // A method without parameters gets a dash, so that its table cell is not left blank.
  return text.empty() ? "-" : text;
}

// "method Greet": each name of a member once.
void PrintMemberNames(const char* kind, const std::array<std::string, 2>& names, Output& out) {
  if (!names[0].empty()) out.Out(std::string(kind) + " " + TerminalText(names[0]));
  // The second name is skipped when it is empty or repeats the first: the names "Greet" and
  // "Greet" give one line, "Greet" and "Hello" give two.
  if (!names[1].empty() && names[1] != names[0]) {
    out.Out(std::string(kind) + " " + TerminalText(names[1]));
  }
}

// Both names of every listed member, methods first.
void PrintNames(const Description& description, Output& out) {
  for (const MethodEntry& method : description.methods)
    PrintMemberNames("method", method.names, out);
  for (const PropertyEntry& property : description.properties) {
    PrintMemberNames("property", property.names, out);
  }
}

}  // namespace

void DescribeObject(ObjectSession& object, Output& out) {
  const Description& description = object.Describe();
  out.Out(object.ClassName() + ": extension \"" + TerminalText(description.extensionName) +
          "\", version " + std::to_string(description.version) + ", event queue depth " +
          std::to_string(description.queueDepth));

  // The reported count goes in beside the list's size because the two can differ, and the heading
  // has to explain the gap.
  out.Out(Heading("Methods", description.methods.size(), description.methodCount, description));
  // With nothing listed the table is left out, as it would hold only its header row.
  if (!description.methods.empty()) {
    std::vector<std::vector<std::string>> rows{{"No", "Name", "Alias", "Parameters", "Returns"}};
    for (const MethodEntry& method : description.methods) {
      // Parameters may send requests and print warnings here, while the rows are still being
      // gathered, so its warnings are issued after the heading but before the first table line.
      rows.push_back({std::to_string(method.number), method.names[0], method.names[1],
                      Parameters(object, method, out), YesNo(method.returnsValue)});
    }
    for (const std::string& line : FormatTable(rows, {true}, 2)) out.Out(line);
  }

  out.Out(
      Heading("Properties", description.properties.size(), description.propertyCount, description));
  if (!description.properties.empty()) {
    std::vector<std::vector<std::string>> rows{{"No", "Name", "Alias", "Read", "Write"}};
    for (const PropertyEntry& property : description.properties) {
      rows.push_back({std::to_string(property.number), property.names[0], property.names[1],
                      YesNo(property.readable), YesNo(property.writable)});
    }
    for (const std::string& line : FormatTable(rows, {true}, 2)) out.Out(line);
  }
}

int RunDescribeCommand(CommandContext& context, const Operands& operands) {
  LibrarySession library(context.options, context.output, operands[0]);
  CallbackPolicy policy(context.options.answers, &context.output);
  // Declared last and so destroyed first: the object session goes before the policy and the
  // library session it was created with.
  std::unique_ptr<ObjectSession> object = library.CreateObject(operands[1], policy, true);
  // The names come from the description alone, so this branch sends no request for parameter
  // defaults.
  if (context.options.namesOnly) {
    PrintNames(object->Describe(), context.output);
  } else {
    DescribeObject(*object, context.output);
  }
  // Reached only when the printing above threw nothing. After an exception only the destructors
  // run, in reverse order of declaration.
  library.Finish(*object);
  // Defaults that could not be read leave warnings behind but do not change this result.
  return 0;
}

}  // namespace tool
