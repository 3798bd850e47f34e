// Helpers shared by the fault tests: the built extrun driven by the platform peer, with the full
// test component.
#ifndef EXTRUN_TESTING_RELIABILITY_FAULT_TEST_SUPPORT_H_
#define EXTRUN_TESTING_RELIABILITY_FAULT_TEST_SUPPORT_H_

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "components/full_component.h"
#include "host/testing/hosted_object_fixture.h"
#include "peer/timeouts.h"
#include "peer/unique_id.h"
#include "values/message.h"

namespace reliability {

using host::end_to_end::HostedObjectPlatform;
using values::Message;

inline const std::string kFullComponent = EXTRUN_TEST_COMPONENT_FULL;

// How long a host may take to end on its own once it has a reason to. A host that waited for a
// blocked object instead would overrun it by far (the blocked calls last a minute).
inline constexpr peer::Duration kEndDeadline = std::chrono::seconds(5);

// A blocked call of the full component lasts this long unless it is released.
inline constexpr std::int32_t kBlockMillis = 60000;

// Request 2 for `method` of the object with `params`.
inline Message Call(int method, Message params = Message::array()) {
  return {{"type", 2}, {"metNumber", method}, {"params", std::move(params)}};
}

// A call of Main that stays in the component until Unblock runs: the file it waits for never
// exists.
inline Message BlockingCall() {
  const std::string never = "/nonexistent/extrun_never." + std::to_string(peer::UniqueId());
  return Call(testcomp::main_class::kBlock, {never, kBlockMillis});
}

// Hosts killed by a signal write no core file into the working directory of the test; the
// limit passes on to every host started afterwards.
inline void NoCoreFiles() {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

}  // namespace reliability

#endif  // EXTRUN_TESTING_RELIABILITY_FAULT_TEST_SUPPORT_H_
