// The part of check that exercises the members: every method called with arguments of every
// kind, then seeded sequences of calls, reads and writes, each on a fresh object, so that
// faults that need state are reached. A finding names the step and comes with the run script
// that replays the steps that led to it.
#ifndef EXTRUN_TOOL_CHECK_CALLS_H_
#define EXTRUN_TOOL_CHECK_CALLS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tool/check_arguments.h"
#include "tool/check_replies.h"
#include "tool/check_steps.h"
#include "tool/description.h"
#include "tool/object_session.h"

namespace tool {

// What the calls need from the check of their class.
class CheckSite {
 public:
  // A fresh object of the class, on the running host or on a new one. Throws ToolError.
  virtual std::unique_ptr<ObjectSession> NewObject() = 0;
  // Ends the host (lost, or stuck in a call); the next object comes from a new one.
  virtual void EndHost() = 0;
  // Prints a finding and counts it.
  virtual void Find(const std::string& finding) = 0;
  // Prints a line that belongs to the finding before it.
  virtual void Explain(const std::string& line) = 0;
  // The names of the call-backs the hosts refused since the last time, because a thread of
  // the component made them outside the call they belong to.
  virtual std::vector<std::string> NewStrayCallBacks() = 0;
  // The options of the tool that a replay needs to meet the same fault.
  virtual std::vector<std::string> ReplayOptions() const = 0;
  // The library as named on the command line, and the class.
  virtual const std::string& Library() const = 0;
  virtual const std::string& ClassName() const = 0;

 protected:
  ~CheckSite() = default;
};

// Which members were reached, for the summary.
struct CheckCoverage {
  std::set<std::int32_t> methodsCalled;
  std::set<std::int32_t> propertiesRead;
  std::set<std::int32_t> propertiesWritten;
  std::size_t calls = 0;
};

class CallChecker {
 public:
  CallChecker(CheckSite& site, const Description& description, std::uint64_t seed,
              CheckCoverage& coverage)
      : site_(site), description_(description), seed_(seed), coverage_(coverage) {}

  // Leaves a member out of the calls and sequences (it already crashed the host).
  void Exclude(StepKind kind, std::int32_t number) { excluded_.insert(Key(kind, number)); }

  // Every method, on an object of its own, with each list of ArgumentLists; stops at the
  // method's first finding.
  void CallEachMethod();
  // `count` sequences of `length` steps, each on a fresh object, each stopped at its first
  // finding.
  void PlaySequences(int count, std::size_t length);

 private:
  enum class Outcome { kSound, kFound, kHostEnded };
  using MemberKey = std::pair<int, std::int32_t>;

  static MemberKey Key(StepKind kind, std::int32_t number) {
    // A write and a read of one property are one member.
    return {kind == StepKind::kCall ? 0 : 1, number};
  }
  bool Excluded(StepKind kind, std::int32_t number) const {
    return excluded_.count(Key(kind, number)) != 0;
  }
  std::vector<SequenceAction> Actions() const;
  // Makes the last of `steps` on `object`, the others having been made before.
  Outcome Play(ObjectSession& object, const std::vector<Step>& steps, const std::string& where);
  // The fault a write shows, reading the property back when the write succeeded.
  std::optional<Fault> WriteAndRead(ObjectSession& object, const Step& step,
                                    const std::string& context);
  // Reports a fault of `step` once for its member and kind; always stops the steps.
  void Report(const Step& step, const std::string& kind, const std::string& text,
              const std::vector<Step>& steps, const std::string& where);
  // Reports the call-backs made outside a call while `steps` were played.
  void ReportStrayCallBacks(const std::vector<Step>& steps, const std::string& where);
  // Releases `object` after its steps; a host that went away is ended.
  void Release(std::unique_ptr<ObjectSession> object, bool hostEnded);
  std::unique_ptr<ObjectSession> NewObject();

  CheckSite& site_;
  const Description& description_;
  const std::uint64_t seed_;
  CheckCoverage& coverage_;
  std::set<MemberKey> excluded_;
  std::set<std::string> reported_;
};

}  // namespace tool

#endif  // EXTRUN_TOOL_CHECK_CALLS_H_
