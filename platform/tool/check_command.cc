// check LIB [CLASS...]: what a careful component author wants to know about each class.
//
// Every class gets a host of its own, so that one that crashes the host leaves the others
// checked, and every host runs in strict mode, so that a buffer the component hands over that
// is not a block of the host's allocator is reported instead of crashing the host in free.
// For each class: the object is created and described; every member the description leaves out
// is named; both names of every member are looked up and must give its number; every default
// and every readable property is read; a property that is also writable is written with a
// different value of the same kind, which must read back, and then with its original value;
// the object channel must stay quiet while no request is under way; the object is finished and
// released; then more objects of the class are created and released, one after the other.
// Unless --no-call, the methods are then called and seeded sequences played (check_calls.cc),
// on fresh objects, and on a fresh host after one ends.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string_view>

#include "peer/protocol.h"
#include "peer/timeouts.h"
#include "tool/check_calls.h"
#include "tool/check_replies.h"
#include "tool/check_steps.h"
#include "tool/commands.h"
#include "tool/host_ending.h"
#include "tool/host_record.h"
#include "tool/library_session.h"
#include "tool/member_lookup.h"
#include "tool/terminal_text.h"
#include "tool/tool_error.h"
#include "tool/value_notation.h"

namespace tool {
namespace {

using namespace std::chrono_literals;

// How long the object channel must stay quiet after the last request.
constexpr peer::Duration kQuietPeriod = 250ms;
// Objects of each class created after the first, each released before the next.
constexpr int kMoreObjects = 3;
// The seeded sequences of each class, each on a fresh object, and their steps: enough for
// state to build up, few enough that a class of a few members takes a few seconds.
constexpr int kSequences = 20;
constexpr std::size_t kSequenceLength = 10;

// Findings are printed as they are found, and counted for the summary.
struct Totals {
  explicit Totals(Output& findingsOutput) : output(findingsOutput) {}

  void Add(const std::string& finding) {
    output.Out(TerminalText(finding));
    ++findings;
  }

  Output& output;
  std::uint64_t seed = 0;
  std::size_t classes = 0;
  std::size_t methods = 0;
  std::size_t methodsCalled = 0;
  std::size_t calls = 0;
  std::size_t properties = 0;
  std::size_t propertiesRead = 0;
  std::size_t writable = 0;
  std::size_t propertiesWritten = 0;
  std::size_t findings = 0;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Ordinal(int number) {
  switch (number) {
    case 2:
      return "2nd";
    case 3:
      return "3rd";
    default:
      return std::to_string(number) + "th";
  }
}

// The options of the check's hosts: strict mode on, and traces in the directory of `record`,
// where the hosts note the component's faults that the platform never sees.
ToolOptions CheckOptions(const ToolOptions& options, const HostRecord& record) {
  ToolOptions strict = options;
  strict.host.environment.emplace_back("EXTRUN_STRICT", "1");
  strict.host.environment.emplace_back("EXTRUN_TRACE_DIR", record.Directory());
  return strict;
}

// A value of the same kind as `value` that differs from it, as a component of that kind must
// accept and read back: the next integer (or the one before, at the top of the range), another
// number, the other boolean, another text, date or binary value. Nullopt for the kinds that
// have no second value (null, the empty value, other maps, arrays).
std::optional<values::Message> DifferentValue(const values::Message& value) {
  if (value.is_number_unsigned()) {
    const std::uint64_t number = value.get<std::uint64_t>();
    return values::Message(number < 0xFFFFFFFFu ? number + 1 : number - 1);
  }
  if (value.is_number_integer()) {
    const std::int64_t number = value.get<std::int64_t>();
    return values::Message(number < 0x7FFFFFFF ? number + 1 : number - 1);
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    return values::Message(std::isfinite(number) && number + 1 != number ? number + 1 : 0.5);
  }
  if (value.is_boolean()) return values::Message(!value.get<bool>());
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    return values::Message(text == "check" ? "checked" : "check");
  }
  if (value.is_object() && value.size() == 1 && value.contains("date") &&
      value["date"].is_object()) {
    values::Message changed = value;
    values::Message& day = changed["date"]["day"];
    const std::int64_t number = day.is_number_integer() ? day.get<std::int64_t>() : 1;
    day = number < 28 ? number + 1 : number - 1;
    return changed;
  }
  if (value.is_object() && value.size() == 1 && value.contains("binary") &&
      value["binary"].is_binary()) {
    values::Bytes bytes(value["binary"].get_binary().begin(), value["binary"].get_binary().end());
    if (bytes.empty()) {
      bytes.push_back(0x2A);
    } else {
      bytes[0] = static_cast<std::uint8_t>(bytes[0] ^ 0xFF);
    }
    return values::Message{{"binary", values::ByteString(std::move(bytes))}};
  }
  return std::nullopt;
}

class ClassChecker final : public CheckSite {
 public:
  ClassChecker(CommandContext& context, const std::string& library, const std::string& className,
               Totals& totals)
      : context_(context),
        options_(CheckOptions(context.options, record_)),
        library_(library),
        className_(className),
        totals_(totals),
        policy_(context.options.answers, options_.host.trace ? &context.output : nullptr) {}

  void Run() {
    std::optional<Description> description;
    try {
      RunSteps(description);
    } catch (const ToolError& error) {
      Find(error.what());
      host_.reset();
    }
    ReportStrayCallBacks();
    if (description) {
      totals_.methods += description->methods.size();
      totals_.properties += description->properties.size();
      for (const PropertyEntry& property : description->properties) {
        if (property.writable) ++totals_.writable;
      }
    }
    if (description && options_.callMethods) {
      try {
        CallMembers(*description);
      } catch (const ToolError& error) {
        Find(error.what());
        host_.reset();
      }
    }
    totals_.methodsCalled += coverage_.methodsCalled.size();
    totals_.calls += coverage_.calls;
    totals_.propertiesRead += coverage_.propertiesRead.size();
    totals_.propertiesWritten += coverage_.propertiesWritten.size();
    try {
      QuitHost();
    } catch (const ToolError& error) {
      Find(error.what());
    }
    ReportStrayCallBacks();
  }

  std::unique_ptr<ObjectSession> NewObject() override {
    if (!host_) host_ = std::make_unique<LibrarySession>(options_, context_.output, library_);
    return host_->CreateObject(className_, policy_, options_.host.trace);
  }
  void EndHost() override { host_.reset(); }
  void Find(const std::string& text) override { totals_.Add(className_ + ": " + text); }
  void Explain(const std::string& line) override { context_.output.Out(line); }
  std::vector<std::string> NewStrayCallBacks() override {
    std::vector<std::string> names;
    for (std::string& name : record_.StrayCallBacks()) {
      if (strayCallBacks_.insert(name).second) names.push_back(std::move(name));
    }
    return names;
  }
  std::vector<std::string> ReplayOptions() const override {
    // A call that outlived a shorter timeout than run's own.
    if (options_.host.timeout == peer::kDefaultTimeout) return {};
    std::string seconds = SecondsText(options_.host.timeout);
    seconds.erase(seconds.size() - 2);
    return {"--timeout", seconds};
  }
  const std::string& Library() const override { return library_; }
  const std::string& ClassName() const override { return className_; }

 private:
  void RunSteps(std::optional<Description>& description) {
    std::unique_ptr<ObjectSession> object = NewObject();
    LibrarySession& library = *host_;
    CallbackPolicy& policy = policy_;
    description = object->Describe();

    CheckUnlisted(*object);
    CheckLookups(*object);
    CheckDefaults(*object);
    CheckProperties(*object);
    object->Idle(std::max(kQuietPeriod, options_.waitEvents));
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
    object.reset();
    if (!unreleased.empty()) Find(unreleased);
    CheckMoreObjects(library, policy);
  }

  // The methods with arguments of every kind, then the seeded sequences; a member that ended
  // the host already is left out.
  void CallMembers(const Description& description) {
    CallChecker calls(*this, description, totals_.seed, coverage_);
    for (const std::int32_t number : faultyProperties_) calls.Exclude(StepKind::kRead, number);
    calls.CallEachMethod();
    calls.PlaySequences(kSequences, kSequenceLength);
  }

  void ReportStrayCallBacks() {
    for (const std::string& name : NewStrayCallBacks()) {
      Find(StrayCallBackFinding(name));
    }
  }

  void QuitHost() {
    if (!host_) return;
    const std::unique_ptr<LibrarySession> library = std::move(host_);
    const peer::ExitInfo ending = library->Host().Quit();
    if (ending.signaled) {
      Find(DescribeEnding(library->Host().Options().program, ending) + " while quitting");
    }
  }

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
        if (IsError(reply)) {
          Find("reading the default of " + parameter + " fails: " + Refusal(reply));
        } else if (!Succeeded(reply)) {
          Find(parameter + " is described with a default, but reading it gives none");
        }
      }
    }
  }

  // The property's value, or nullopt with `failure` saying why there is none.
  std::optional<values::Message> Read(ObjectSession& object, const PropertyEntry& property,
                                      std::string& failure) {
    coverage_.propertiesRead.insert(property.number);
    const values::Message reply = object.Request(
        values::Message{{"type", peer::kGetPropertyType}, {"propNumber", property.number}},
        "while reading property " + property.names[0]);
    if (IsError(reply)) {
      failure = Refusal(reply);
    } else if (!Succeeded(reply) || !reply.contains("value")) {
      failure = "the component answers false";
    } else {
      return reply["value"];
    }
    return std::nullopt;
  }

  // Writes `value`; says why the write failed, empty when it succeeded.
  std::string Write(ObjectSession& object, const PropertyEntry& property,
                    const values::Message& value) {
    coverage_.propertiesWritten.insert(property.number);
    const values::Message reply = object.Request(
        values::Message{
            {"type", peer::kSetPropertyType}, {"propNumber", property.number}, {"value", value}},
        "while writing property " + property.names[0]);
    if (IsError(reply)) return Refusal(reply);
    return Succeeded(reply) ? "" : "the component answers false";
  }

  // Writes `value` and reads it back; a finding unless it reads back equal (only a failed
  // write when `compare` is false). `original` is what the property held before, to tell a
  // write that changed nothing. Whether no finding was made.
  bool WriteAndReadBack(ObjectSession& object, const PropertyEntry& property,
                        const values::Message& value, const values::Message& original,
                        const std::string& what, bool compare) {
    const std::string name = "property " + property.names[0];
    const std::string written = FormatValue(value);
    const std::string failure = Write(object, property, value);
    if (!failure.empty()) {
      Find(name + ": writing " + what + " (" + written + ") fails: " + failure);
      return false;
    }
    if (!compare) return true;
    std::string readFailure;
    const std::optional<values::Message> readBack = Read(object, property, readFailure);
    if (!readBack) {
      Find(name + " cannot be read back after " + written + " was written: " + readFailure);
    } else if (*readBack != value) {
      Find(name + (*readBack == original && value != original ? " ignores writes: it" : "") +
           " reads back " + FormatValue(*readBack) + " after " + written + " was written");
    } else {
      return true;
    }
    return false;
  }

  void CheckProperties(ObjectSession& object) {
    for (const PropertyEntry& property : object.Describe().properties) {
      if (!property.readable) continue;
      // A property found faulty here (or that ends the host) is left out of the calls, which
      // would find the same again.
      const std::size_t findings = totals_.findings;
      faultyProperties_.push_back(property.number);
      CheckProperty(object, property);
      if (totals_.findings == findings) faultyProperties_.pop_back();
    }
  }

  void CheckProperty(ObjectSession& object, const PropertyEntry& property) {
    const std::string name = "property " + property.names[0];
    std::string failure;
    const std::optional<values::Message> value = Read(object, property, failure);
    if (!value) {
      Find(name + " is readable, but reading it fails: " + failure);
      return;
    }
    if (!property.writable) return;
    // The value read is written back in any case, but a fault the first write showed is not
    // reported twice.
    bool sound = true;
    if (const std::optional<values::Message> different = DifferentValue(*value)) {
      sound = WriteAndReadBack(object, property, *different, *value,
                               "a different value of its kind", true);
    }
    WriteAndReadBack(object, property, *value, *value, "back the value read", sound);
  }

  // More objects of the class, one at a time: each must be created, described and released.
  void CheckMoreObjects(LibrarySession& library, CallbackPolicy& policy) {
    for (int count = 2; count <= kMoreObjects + 1; ++count) {
      std::unique_ptr<ObjectSession> object;
      try {
        object = library.CreateObject(className_, policy, false);
      } catch (const ObjectNotCreatedError& error) {
        Find("creating the " + Ordinal(count) +
             " object, after the others were released, fails: " + error.what());
        return;
      }
      const std::string unreleased = object->Release();
      if (!unreleased.empty()) {
        Find("the " + Ordinal(count) + " object: " + unreleased);
        return;
      }
    }
  }

  CommandContext& context_;
  const HostRecord record_;
  const ToolOptions options_;
  const std::string& library_;
  const std::string className_;
  Totals& totals_;
  CallbackPolicy policy_;
  std::unique_ptr<LibrarySession> host_;
  CheckCoverage coverage_;
  // The stray call-backs reported so far.
  std::set<std::string> strayCallBacks_;
  // The properties with findings already, which the calls leave out.
  std::vector<std::int32_t> faultyProperties_;
};

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int RunCheckCommand(CommandContext& context, const Operands& operands) {
  Totals totals(context.output);
  totals.seed = context.options.seed ? *context.options.seed : std::random_device()();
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
                     std::to_string(totals.methodsCalled) + " of " +
                     Plural(totals.methods, "method", "methods") + " called (" +
                     Plural(totals.calls, "call", "calls") + "), " +
                     std::to_string(totals.propertiesRead) + " of " +
                     Plural(totals.properties, "property", "properties") + " read, " +
                     std::to_string(totals.propertiesWritten) + " of " +
                     std::to_string(totals.writable) + " written: " +
                     (totals.findings == 0 ? std::string("no findings")
                                           : Plural(totals.findings, "finding", "findings")) +
                     " (seed " + std::to_string(totals.seed) + ")");
  return totals.findings == 0 ? 0 : 1;
}

}  // namespace tool
