// check LIB [CLASS...]: what a careful component author wants to know about each class.
//
// Every class gets a host of its own, so that one that crashes the host leaves the others
// checked. For each: the object is created and described; every member the description leaves
// out is named; both names of every member are looked up and must give its number; every
// default and every readable property is read; a property that is also writable is written
// with the value read and must read back equal; the object channel must stay quiet while no
// request is under way; the object is finished and released.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "peer/protocol.h"
#include "tool/commands.h"
#include "tool/host_ending.h"
#include "tool/library_session.h"
#include "tool/member_lookup.h"
#include "tool/tool_error.h"
#include "tool/value_notation.h"

namespace tool {
namespace {

using namespace std::chrono_literals;

// How long the object channel must stay quiet after the last request.
constexpr peer::Duration kQuietPeriod = 250ms;

// Findings are printed as they are found, and counted for the summary.
struct Totals {
  explicit Totals(Output& findingsOutput) : output(findingsOutput) {}

  void Add(const std::string& finding) {
    output.Out(finding);
    ++findings;
  }

  Output& output;
  std::size_t classes = 0;
  std::size_t methods = 0;
  std::size_t properties = 0;
  std::size_t findings = 0;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

class ClassChecker {
 public:
  ClassChecker(CommandContext& context, const std::string& library, const std::string& className,
               Totals& totals)
      : context_(context), library_(library), className_(className), totals_(totals) {}

  void Run() {
    try {
      RunSteps();
    } catch (const ToolError& error) {
      Find(error.what());
    }
  }

 private:
  void RunSteps() {
    const bool verbose = context_.options.host.trace;
    LibrarySession library(context_.options, context_.output, library_);
    CallbackPolicy policy(context_.options.answers, verbose ? &context_.output : nullptr);
    std::unique_ptr<ObjectSession> object = library.CreateObject(className_, policy, verbose);
    const Description& description = object->Describe();
    totals_.methods += description.methods.size();
    totals_.properties += description.properties.size();

    CheckUnlisted(*object);
    CheckLookups(*object);
    CheckDefaults(*object);
    CheckProperties(*object);
    object->Idle(std::max(kQuietPeriod, context_.options.waitEvents));
    for (const values::Message& message : object->TakeUnasked()) {
      Find(CallbackName(MessageType(message)) +
           " came on the object channel while no request was under way (only events may be "
           "sent from other threads)");
    }
    const values::Message finish =
        object->Request(values::Message{{"type", peer::kFinishType}}, "while finishing the object");
    if (MessageType(finish) != peer::kFinishReplyType) {
      Find("finishing the object is answered with " + FormatValue(finish));
    }
    const std::string unreleased = object->Release();
    if (!unreleased.empty()) Find(unreleased);
    const peer::ExitInfo ending = library.Host().Quit();
    if (ending.signaled) {
      Find(DescribeEnding(library.Host().Options().program, ending) + " while quitting");
    }
  }

  void Find(const std::string& text) { totals_.Add(className_ + ": " + text); }

  // The name the component gives member `number` for `alias`; empty when it gives none.
  std::string AskName(ObjectSession& object, bool method, std::int32_t number, std::int32_t alias) {
    const char* numberKey = method ? "metNumber" : "propNumber";
    const char* nameKey = method ? "method" : "property";
    const values::Message reply = object.Request(
        values::Message{{"type", method ? peer::kMethodNameType : peer::kPropertyNameType},
                        {numberKey, number},
                        {"alias", alias}},
        std::string("while asking the name of ") + (method ? "method " : "property ") +
            std::to_string(number));
    if (MessageType(reply) == peer::kErrorType || !Succeeded(reply) || !reply.contains(nameKey) ||
        !reply[nameKey].is_string()) {
      return "";
    }
    return reply[nameKey].get<std::string>();
  }

  // A member the description leaves out lacks a name for one alias or both.
  void CheckUnlisted(ObjectSession& object) {
    const Description& description = object.Describe();
    if (description.TooManyToList()) {
      Find(std::to_string(description.methodCount) + " methods and " +
           std::to_string(description.propertyCount) + " properties are more than the " +
           std::to_string(kMostMembersListed) + " members the host describes: none is listed");
      return;
    }
    for (std::int32_t number = 0; number < description.methodCount; ++number) {
      if (description.Method(number) == nullptr) ReportNameless(object, true, number);
    }
    for (std::int32_t number = 0; number < description.propertyCount; ++number) {
      if (description.Property(number) == nullptr) ReportNameless(object, false, number);
    }
  }

  void ReportNameless(ObjectSession& object, bool method, std::int32_t number) {
    const std::string member = (method ? "method " : "property ") + std::to_string(number);
    const std::string names[2] = {AskName(object, method, number, 0),
                                  AskName(object, method, number, 1)};
    if (names[0].empty() && names[1].empty()) {
      Find(member + " has no name");
    } else if (names[1].empty()) {
      Find(member + " (" + Quoted(names[0]) + ") has no name for alias 1");
    } else {
      Find(member + " (" + Quoted(names[1]) + ") has no name for alias 0");
    }
  }

  // Looks `name` up with request 26 or 24; whether it gave `number`.
  void CheckLookup(ObjectSession& object, bool method, const std::string& name,
                   std::int32_t number) {
    const char* noun = method ? "method" : "property";
    const std::string action = std::string("looking up the ") + noun + " name " + Quoted(name);
    const values::Message reply = object.Request(
        values::Message{{"type", method ? peer::kFindMethodType : peer::kFindPropertyType},
                        {method ? "method" : "property", name}},
        "while " + action);
    const char* numberKey = method ? "metNumber" : "propNumber";
    if (MessageType(reply) == peer::kErrorType || !reply.contains(numberKey) ||
        !reply[numberKey].is_number_integer()) {
      Find(action + " fails: " + FormatValue(reply));
      return;
    }
    const std::int64_t found = reply[numberKey].get<std::int64_t>();
    if (found == number) return;
    Find(action + (found < 0 ? " finds nothing" : " gives " + std::to_string(found)) +
         ", but the description numbers it " + std::to_string(number));
  }

  void CheckLookups(ObjectSession& object) {
    for (const MethodEntry& method : object.Describe().methods) {
      for (const std::string& name : method.names) CheckLookup(object, true, name, method.number);
    }
    for (const PropertyEntry& property : object.Describe().properties) {
      for (const std::string& name : property.names) {
        CheckLookup(object, false, name, property.number);
      }
    }
  }

  void CheckDefaults(ObjectSession& object) {
    for (const MethodEntry& method : object.Describe().methods) {
      for (std::size_t position = 0; position < method.hasDefault.size(); ++position) {
        if (!method.hasDefault[position]) continue;
        const std::string parameter = method.names[0] + " parameter " + std::to_string(position);
        const values::Message reply =
            object.Request(values::Message{{"type", peer::kParamDefaultType},
                                           {"metNumber", method.number},
                                           {"paramPos", static_cast<std::int32_t>(position)}},
                           "while reading the default of " + parameter);
        if (MessageType(reply) == peer::kErrorType) {
          Find("reading the default of " + parameter + " fails: " + FormatValue(reply));
        } else if (!Succeeded(reply)) {
          Find(parameter + " is described with a default, but reading it gives none");
        }
      }
    }
  }

  // The property's value, or nullopt with `failure` saying why there is none.
  std::optional<values::Message> Read(ObjectSession& object, const PropertyEntry& property,
                                      std::string& failure) {
    const values::Message reply = object.Request(
        values::Message{{"type", peer::kGetPropertyType}, {"propNumber", property.number}},
        "while reading property " + property.names[0]);
    if (MessageType(reply) == peer::kErrorType) {
      failure = "the host answers " + FormatValue(reply);
    } else if (!Succeeded(reply) || !reply.contains("value")) {
      failure = "the component answers false";
    } else {
      return reply["value"];
    }
    return std::nullopt;
  }

  void CheckProperties(ObjectSession& object) {
    for (const PropertyEntry& property : object.Describe().properties) {
      if (!property.readable) continue;
      const std::string name = "property " + property.names[0];
      std::string failure;
      const std::optional<values::Message> value = Read(object, property, failure);
      if (!value) {
        Find(name + " is readable, but reading it fails: " + failure);
        continue;
      }
      if (!property.writable) continue;
      const std::string written = FormatValue(*value);
      const values::Message reply = object.Request(
          values::Message{
              {"type", peer::kSetPropertyType}, {"propNumber", property.number}, {"value", *value}},
          "while writing " + name);
      if (MessageType(reply) == peer::kErrorType || !Succeeded(reply)) {
        Find(name + ": writing back the value read (" + written + ") fails");
        continue;
      }
      const std::optional<values::Message> readBack = Read(object, property, failure);
      if (!readBack) {
        Find(name + " cannot be read back after " + written + " was written: " + failure);
      } else if (*readBack != *value) {
        Find(name + " reads back " + FormatValue(*readBack) + " after " + written + " was written");
      }
    }
  }

  CommandContext& context_;
  const std::string& library_;
  const std::string className_;
  Totals& totals_;
};

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int RunCheckCommand(CommandContext& context, const Operands& operands) {
  Totals totals(context.output);
  std::vector<std::string> classNames(operands.begin() + 1, operands.end());
  {
    LibrarySession library(context.options, context.output, operands[0]);
    const ClassList& classes = library.Classes();
    if (classNames.empty()) {
      classNames = classes.names;
      if (classNames.empty()) totals.Add("the library's class list is empty");
    }
    for (const std::string& name : classNames) {
      bool listed = false;
      for (const std::string& listedName : classes.names) listed = listed || listedName == name;
      if (!listed) {
        totals.Add(name + ": not in the library's class list " + Quoted(classes.text));
      }
    }
    library.Host().Quit();
  }
  for (const std::string& name : classNames) {
    ++totals.classes;
    ClassChecker(context, operands[0], name, totals).Run();
  }
  context.output.Out("check: " + Plural(totals.classes, "class", "classes") + ", " +
                     Plural(totals.methods, "method", "methods") + ", " +
                     Plural(totals.properties, "property", "properties") + ": " +
                     (totals.findings == 0 ? std::string("no findings")
                                           : Plural(totals.findings, "finding", "findings")));
  return totals.findings == 0 ? 0 : 1;
}

}  // namespace tool
