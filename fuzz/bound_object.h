// An object of the full test component's main class, bound as the host binds one, with its
// object channel connected to a listener of the fuzzing process.
#ifndef EXTRUN_FUZZ_BOUND_OBJECT_H_
#define EXTRUN_FUZZ_BOUND_OBJECT_H_

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "components/full_component.h"
#include "fuzz/fuzz_check.h"
#include "peer/listener.h"
#include "peer/unique_id.h"
#include "site/add_in_site.h"
#include "transport/process_values.h"
#include "values/utf.h"

namespace fuzz {

// For LLVMFuzzerInitialize: an id for the process's channels, and the component loaded once,
// so that each object binds without reloading it.
inline void PrepareMainObjects() {
  transport::SetHostId(peer::UniqueId());
  FUZZ_CHECK(::dlopen(EXTRUN_TEST_COMPONENT_FULL, RTLD_LAZY) != nullptr);
}

// Binds the object on a channel named `prefix` and a running number. `platformEnd` is made from
// the platform's end of that channel before the object is attached, so that it reads what the
// object writes from then on (the description first).
template <typename PlatformEnd>
std::shared_ptr<site::AddInSite> BindMainObject(const std::string& prefix,
                                                std::optional<PlatformEnd>& platformEnd) {
  static std::atomic<std::uint32_t> channels{0};
  peer::Listener listener(prefix + std::to_string(++channels), transport::HostId());
  auto object = std::make_shared<site::AddInSite>();
  object->SetLocale(u"de_DE");
  object->SetLanguageCode(u"de");
  FUZZ_CHECK(object->ConnectObjectChannel(listener.ChannelName()));
  std::optional<peer::Connection> connection = listener.Accept();
  FUZZ_CHECK(connection.has_value());
  platformEnd.emplace(std::move(*connection));
  FUZZ_CHECK(object->AttachComponent(testcomp::main_class::kName, 2,
                                     values::ToUtf16(EXTRUN_TEST_COMPONENT_FULL)));
  return object;
}

}  // namespace fuzz

#endif  // EXTRUN_FUZZ_BOUND_OBJECT_H_
