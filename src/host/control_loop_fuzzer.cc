// Fuzzes the control loop: the input is the byte stream of the control channel, served by
// RunControlLoop after an init message that names the full test component, so that probing
// and creating objects find a real library.
//
// Create messages connect object channels, and a channel nobody listens on would hold the loop
// for 15 s. So the input is first read the way the loop will read it, and the fuzzer listens on
// every channel its create messages name before the loop runs; inputs that name channels no
// listener can take are skipped. After the loop the fuzzer closes every connection the objects
// made and waits until no object is left.
#include <dlfcn.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/fed_stream.h"
#include "fuzz/fuzz_check.h"
#include "host/control_handlers.h"
#include "host/control_loop.h"
#include "host/library_handle.h"
#include "peer/listener.h"
#include "peer/unique_id.h"
#include "site/object_counters.h"
#include "transport/message_types.h"
#include "transport/msg_read_writer.h"
#include "transport/process_values.h"
#include "values/cbor_codec.h"
#include "values/message.h"

namespace {

constexpr std::size_t kMaxCreates = 8;
constexpr auto kObjectsEndWithin = std::chrono::seconds(10);

values::Bytes InitFrame() {
  const values::Message init{{"type", transport::kInitType},
                             {"AppInfo", {{"AppType", 1}, {"path", EXTRUN_TEST_COMPONENT_FULL}}}};
  const values::Bytes body = values::EncodeCbor(init);
  const auto n = static_cast<std::uint32_t>(body.size());
  values::Bytes frame{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                      static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

// The type the loop acts on, or nothing where the loop ends.
std::optional<std::int32_t> ServedType(const values::Message& message) {
  const std::optional<std::int32_t> type = transport::NumericMessageType(message);
  if (!type) return std::nullopt;
  const std::int32_t served = *type;
  if (host::FindControlHandler(served) == nullptr || served == transport::kQuitType) {
    return std::nullopt;
  }
  return served;
}

// The channel names of the create messages the loop will meet in `stream`, or nothing when
// there are more than kMaxCreates of them.
std::optional<std::vector<std::string>> NamedChannels(const values::Bytes& stream) {
  std::vector<std::string> names;
  std::size_t creates = 0;
  fuzz::FedStream fed(stream.data(), stream.size());
  transport::MsgReadWriter reader(1);
  reader.AdoptDescriptor(orb::UniqueFd(fed.ReadEnd()));
  try {
    for (;;) {
      values::Message message = values::Message::object();
      if (reader.Read(message) == 0) break;
      const std::optional<std::int32_t> type = ServedType(message);
      if (!type) break;
      if (*type != transport::kCreateObjectType) continue;
      if (++creates > kMaxCreates) return std::nullopt;
      for (const char* key : {"channel", "channelCB"}) {
        if (values::HasMember(message, key)) {
          names.push_back(values::ToText(values::Member(message, key)));
        }
      }
    }
  } catch (const std::exception&) {
    // The loop ends here too.
  }
  return names;
}

// Listeners on the named channels, one per distinct name; nothing when a name cannot be bound.
std::optional<std::map<std::string, peer::Listener>> Listen(const std::vector<std::string>& names) {
  std::map<std::string, peer::Listener> listeners;
  for (const std::string& name : names) {
    if (listeners.count(name) != 0) continue;
    try {
      listeners.emplace(name, peer::Listener(name, transport::HostId()));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return listeners;
}

// Ends every object the loop created: each connection its objects made is accepted and closed,
// which ends the object's request loop, until no object is left.
void EndObjects(std::map<std::string, peer::Listener>& listeners) {
  const auto deadline = std::chrono::steady_clock::now() + kObjectsEndWithin;
  while (site::liveObjectCount.load() != 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "%d hosted objects did not end\n", site::liveObjectCount.load());
      std::abort();
    }
    bool accepted = false;
    for (auto& [name, listener] : listeners) {
      while (std::optional<peer::Connection> connection =
                 listener.Accept(std::chrono::milliseconds(0))) {
        connection->Close();
        accepted = true;
      }
    }
    if (!accepted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Replies go to a stream whose other end has gone; the host, too, ignores SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  transport::SetHostId(peer::UniqueId());
  // Keeps the component loaded between inputs, as the platform's library handle would.
  FUZZ_CHECK(::dlopen(EXTRUN_TEST_COMPONENT_FULL, RTLD_LAZY) != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  values::Bytes stream = InitFrame();
  stream.insert(stream.end(), data, data + size);
  const std::optional<std::vector<std::string>> names = NamedChannels(stream);
  if (!names) return -1;
  std::optional<std::map<std::string, peer::Listener>> listeners = Listen(*names);
  if (!listeners) return -1;
  {
    fuzz::FedStream fed(stream.data(), stream.size());
    transport::MsgReadWriter controlChannel;
    controlChannel.AdoptDescriptor(orb::UniqueFd(fed.ReadEnd()));
    host::LibraryHandle libraryHandle;
    host::RunControlLoop(controlChannel, std::string(), site::ObjectSettings{}, libraryHandle);
  }
  EndObjects(*listeners);
  return 0;
}
