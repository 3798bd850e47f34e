/*
 * Plays calls, reads and writes on objects that a CheckSite supplies, and turns each fault into a
 * finding with a replay command. CallEachMethod and PlaySequences share one course: get an object,
 * append a step, let Play make it, stop at the first outcome other than kSound, release the
 * object, then ask for stray call-backs. Two sets outlive the objects: excluded_ keeps members
 * that ended the host out of later steps, and reported_ keeps a fault from being printed again.
 */
#include "tool/check_calls.h"

#include "tool/member_lookup.h"
#include "tool/tool_error.h"
#include "tool/value_notation.h"

namespace tool {
namespace {

// Whether two values are of one kind, so that a component that keeps what is written must give
// the one back for the other; a component may convert a value of another kind.
bool SameKind(const values::Message& a, const values::Message& b) {
  // Signed and unsigned integers count as one kind, though type() tells them apart; 2 and 2.5 do
  // not.
  if (a.is_number() && b.is_number()) return a.is_number_float() == b.is_number_float();
  if (a.is_object() && b.is_object()) {
    // Dates and binary values are maps with one member, so the key tells the kind: {"date": ...}
    // and {"binary": ...} differ although both are objects.
    return a.size() == 1 && b.size() == 1 && a.begin().key() == b.begin().key();
  }
  return a.type() == b.type();
}

}  // namespace

void CallChecker::CallEachMethod() {
  for (const MethodEntry& method : description_.methods) {
    if (Excluded(StepKind::kCall, method.number)) continue;
    std::unique_ptr<ObjectSession> object = NewObject();
    if (!object) return;
    std::vector<Step> steps;
    Outcome outcome = Outcome::kSound;
    for (values::Message& arguments : ArgumentLists(method)) {
      steps.push_back(Step{StepKind::kCall, method.number, method.names[0], std::move(arguments)});
      // The list keeps growing on the same object, so a fault at the third argument list is
      // replayed with the two calls before it.
      outcome = Play(*object, steps, "");
      if (outcome != Outcome::kSound) break;
    }
    Release(std::move(object), outcome == Outcome::kHostEnded);
    ReportStrayCallBacks(steps, "");
  }
}

void CallChecker::PlaySequences(int count, std::size_t length) {
  for (int sequence = 1; sequence <= count; ++sequence) {
    // Collected anew for each sequence, because Play may have excluded a member in the one before.
    // The steps drawn therefore depend on the exclusions so far as well as on the seed.
    const std::vector<SequenceAction> actions = Actions();
    if (actions.empty()) return;
    SequenceRandom random(SequenceSeed(seed_, site_.ClassName(), sequence));
    const std::vector<Step> drawn = DrawSequence(actions, random, length);
    std::unique_ptr<ObjectSession> object = NewObject();
    if (!object) return;
    std::vector<Step> steps;
    Outcome outcome = Outcome::kSound;
    for (const Step& step : drawn) {
      steps.push_back(step);
      outcome = Play(*object, steps,
                     " (step " + std::to_string(steps.size()) + " of sequence " +
                         std::to_string(sequence) + ", seed " + std::to_string(seed_) + ")");
      if (outcome != Outcome::kSound) break;
    }
    Release(std::move(object), outcome == Outcome::kHostEnded);
    ReportStrayCallBacks(
        steps, " (sequence " + std::to_string(sequence) + ", seed " + std::to_string(seed_) + ")");
  }
}

void CallChecker::ReportStrayCallBacks(const std::vector<Step>& steps, const std::string& where) {
  // The object is released, so its threads have ended and the host has noted what they did.
  for (const std::string& name : site_.NewStrayCallBacks()) {
    // Needs at least one step. ArgumentLists always returns the list of defaults, and a sequence
    // must have a length above 0. The step named is the last one played, not necessarily the one
    // that started the thread.
    site_.Find(StrayCallBackFinding(name) + ", after " + DescribeStep(steps.back()) + where);
    site_.Explain("  replay: " +
                  ReplayCommand(site_.Library(), site_.ClassName(), steps, site_.ReplayOptions()));
  }
}

std::vector<SequenceAction> CallChecker::Actions() const {
  std::vector<SequenceAction> actions;
  for (const MethodEntry& method : description_.methods) {
    if (!Excluded(StepKind::kCall, method.number)) {
      actions.push_back(SequenceAction{StepKind::kCall, &method, nullptr});
    }
  }
  for (const PropertyEntry& property : description_.properties) {
    // Asking for kRead covers writes too, since Key gives both the same entry. A property that is
    // readable and writable adds two actions and is drawn twice as often as a method.
    if (Excluded(StepKind::kRead, property.number)) continue;
    if (property.readable) actions.push_back(SequenceAction{StepKind::kRead, nullptr, &property});
    if (property.writable) actions.push_back(SequenceAction{StepKind::kWrite, nullptr, &property});
  }
  return actions;
}

CallChecker::Outcome CallChecker::Play(ObjectSession& object, const std::vector<Step>& steps,
                                       const std::string& where) {
  const Step& step = steps.back();
  const std::string context = "while " + DescribeStep(step);
  try {
    std::optional<Fault> fault;
    if (step.kind == StepKind::kWrite) {
      fault = WriteAndRead(object, step, context);
    } else {
      bool returnsValue = false;
      if (step.kind == StepKind::kCall) {
        // Counted before the request goes out, so a call that ends the host is in the coverage
        // too.
        ++coverage_.calls;
        coverage_.methodsCalled.insert(step.number);
        const MethodEntry* method = description_.Method(step.number);
        returnsValue = method != nullptr && method->returnsValue;
      } else {
        coverage_.propertiesRead.insert(step.number);
      }
      const values::Message reply = object.Request(StepRequest(step), context);
      fault = JudgeReply(reply, object.RequestCallbacks(), returnsValue);
    }
    if (!fault) return Outcome::kSound;
    Report(step, fault->kind, DescribeStep(step) + ": " + fault->text, steps, where);
    // Returned even when Report stays silent about a repeated fault: the steps stop, but the host
    // is still there and the object is released in the normal way.
    return Outcome::kFound;
  } catch (const HostLostError& error) {
    Report(step, "crash", error.what(), steps, where);
  } catch (const ToolError& error) {
    Report(step, "timeout", std::string(error.what()) + ": it outlives --timeout", steps, where);
  }
  // A member that ended or stopped the host would do it again; once is enough.
  Exclude(step.kind, step.number);
  // Tells the caller to drop the object without a release request and to end the host.
  return Outcome::kHostEnded;
}

std::optional<Fault> CallChecker::WriteAndRead(ObjectSession& object, const Step& step,
                                               const std::string& context) {
  coverage_.propertiesWritten.insert(step.number);
  const values::Message written = object.Request(StepRequest(step), context);
  if (std::optional<Fault> fault = JudgeReply(written, object.RequestCallbacks(), false)) {
    return fault;
  }
  // A component may refuse a value.
  if (IsError(written) || !Succeeded(written)) return std::nullopt;
  const PropertyEntry* property = description_.Property(step.number);
  if (property == nullptr || !property->readable) return std::nullopt;
  coverage_.propertiesRead.insert(step.number);
  Step read = step;
  read.kind = StepKind::kRead;
  const values::Message reply = object.Request(StepRequest(read), context + ", reading it back");
  if (std::optional<Fault> fault = JudgeReply(reply, object.RequestCallbacks(), false)) {
    // The finding is worded as one of the write, so the prefix shows that the fault came from the
    // read after it.
    fault->text = "reading it back: " + fault->text;
    return fault;
  }
  if (IsError(reply) || !Succeeded(reply) || !reply.contains("value")) {
    return Fault{"read back",
                 "it cannot be read back: " +
                     (IsError(reply) ? Refusal(reply) : "the component answers false")};
  }
  const values::Message& value = reply["value"];
  // With 2 written, 3 read back is a finding, but 2.5 or the text "2" passes as a conversion.
  if (SameKind(value, step.value) && value != step.value) {
    return Fault{"read back", "it reads back " + FormatValue(value)};
  }
  return std::nullopt;
}

void CallChecker::Report(const Step& step, const std::string& kind, const std::string& text,
                         const std::vector<Step>& steps, const std::string& where) {
  const MemberKey member = Key(step.kind, step.number);
  const std::string key =
      std::to_string(member.first) + ":" + std::to_string(member.second) + ":" + kind;
  // A write and a read of property 4 share the key "1:4:crash", so a crash in either is printed
  // once, while "1:4:read back" remains a finding of its own.
  if (!reported_.insert(key).second) return;
  site_.Find(text + where);
  site_.Explain("  replay: " +
                ReplayCommand(site_.Library(), site_.ClassName(), steps, site_.ReplayOptions()));
}

void CallChecker::Release(std::unique_ptr<ObjectSession> object, bool hostEnded) {
  if (hostEnded) {
    object.reset();
    site_.EndHost();
    return;
  }
  try {
    const std::string unreleased = object->Release();
    // Printed once for all objects of this checker, as it belongs to no member. The key cannot
    // meet one made by Report, which starts with a digit.
    if (!unreleased.empty() && reported_.insert("release").second) site_.Find(unreleased);
  } catch (const ToolError& error) {
    site_.Find(error.what());
    object.reset();
    // After a failed release the host is not used again; the next object comes from a new one.
    site_.EndHost();
  }
}

std::unique_ptr<ObjectSession> CallChecker::NewObject() {
  try {
    return site_.NewObject();
  } catch (const ToolError& error) {
    // Both passes come here, so a class that cannot be created is reported once. The null result
    // ends the pass that asked, not just its current method or sequence.
    if (reported_.insert("create").second) site_.Find(error.what());
    site_.EndHost();
    return nullptr;
  }
}

}  // namespace tool
