/*
 * Echoes calls over a direct sd-bus connection on a socket pair, without a bus daemon. SdBusClient
 * makes the pair and opens its own end, then SdBusPeer hands the other end to the server process,
 * which opens it with the same OpenPeer in the server role. From then on SdBusClient::Call sends
 * each request and waits for its reply, while ServeSdBus dispatches the requests to the handlers
 * in kEchoTable. Failures travel as negative errno values inside sd-bus code and become BenchError
 * on the client's side.
 */
#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "bench/peers/server_process.h"
#include "bench/peers/systems.h"
#include "orb/io/unique_fd.h"

namespace bench::peers {
namespace {

constexpr char kObjectPath[] = "/org/extrun/PeerBench";
constexpr char kInterface[] = "org.extrun.PeerBench";

// `text` points into `call` and is not freed here. A negative return makes sd-bus answer the
// caller with an error, so a failed read still ends the client's wait.
int EchoSmall(sd_bus_message* call, void*, sd_bus_error*) {
  std::int64_t number = 0;
  const char* text = nullptr;
  const int read = sd_bus_message_read(call, "xs", &number, &text);
  if (read < 0) return read;
  return sd_bus_reply_method_return(call, "xs", number, text);
}

// Builds the reply by hand so that the whole array is appended in one piece from the memory of
// `call`. Each step runs only if the one before succeeded, and `reply` is unreferenced on every
// path; that does nothing if it is still null. Sending with a null bus uses the one the message
// belongs to.
int EchoBytes(sd_bus_message* call, void*, sd_bus_error*) {
  const void* data = nullptr;
  std::size_t size = 0;
  int result = sd_bus_message_read_array(call, 'y', &data, &size);
  if (result < 0) return result;
  sd_bus_message* reply = nullptr;
  result = sd_bus_message_new_method_return(call, &reply);
  if (result >= 0) result = sd_bus_message_append_array(reply, 'y', data, size);
  if (result >= 0) result = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return result;
}

// The signatures must match what the handlers read and append: "xs" is a 64-bit integer and a
// string, "ay" an array of bytes. The UNPRIVILEGED flag exempts the methods from sd-bus's own
// check of the caller's privileges.
const sd_bus_vtable kEchoTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("EchoSmall", "xs", "xs", EchoSmall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EchoBytes", "ay", "ay", EchoBytes, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// A connection on `fd` (which it then owns): the server's end when `server`, else the client's.
sd_bus* OpenPeer(int fd, bool server) {
  sd_bus* bus = nullptr;
  int result = sd_bus_new(&bus);
  // The descriptor and the server role have to be set before sd_bus_start, as sd-bus refuses such
  // settings on a started connection. The socket works both ways, so it serves as input and
  // output.
  if (result >= 0) result = sd_bus_set_fd(bus, fd, fd);
  if (result >= 0 && server) {
    sd_id128_t id;
    result = sd_id128_randomize(&id);
    if (result >= 0) result = sd_bus_set_server(bus, 1, id);
  }
  if (result >= 0) result = sd_bus_start(bus);
  if (result < 0) {
    sd_bus_unref(bus);
    return nullptr;
  }
  return bus;
}

// A message, unreferenced when it goes.
struct MessageRef {
  MessageRef() = default;
  // Lets Call return its reply by value; the source is left null, so the message is unreferenced
  // once.
  MessageRef(MessageRef&& other) noexcept : message(std::exchange(other.message, nullptr)) {}
  MessageRef& operator=(MessageRef&&) = delete;
  ~MessageRef() { sd_bus_message_unref(message); }

  sd_bus_message* message = nullptr;
};

// A call's error, freed when it goes.
struct ErrorRef {
  ErrorRef() = default;
  ErrorRef(const ErrorRef&) = delete;
  ErrorRef& operator=(const ErrorRef&) = delete;
  ~ErrorRef() { sd_bus_error_free(&error); }

  sd_bus_error error = SD_BUS_ERROR_NULL;
};

// The client's connection, on one end of a socket pair whose other end is for the server.
class SdBusClient {
 public:
  SdBusClient() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      throw BenchError("no socket pair for sd-bus");
    }
    // Owned from here on, so this end is closed even if opening the client's connection throws.
    serverEnd = orb::UniqueFd(ends[1]);
    bus = OpenPeer(ends[0], false);
    if (bus == nullptr) throw BenchError("sd-bus did not open the client's connection");
  }
  SdBusClient(const SdBusClient&) = delete;
  SdBusClient& operator=(const SdBusClient&) = delete;
  ~SdBusClient() { sd_bus_flush_close_unref(bus); }

  // The server's end, until the server has its own copy.
  orb::UniqueFd& ServerEnd() { return serverEnd; }

  // A method call of the object, its arguments appended by `append`; the reply, or a throw.
  template <typename Append>
  MessageRef Call(const char* method, Append append) {
    MessageRef request;
    MessageRef reply;
    ErrorRef error;
    // The destination is null because without a bus daemon there are no bus names to address.
    int result = sd_bus_message_new_method_call(bus, &request.message, nullptr, kObjectPath,
                                                kInterface, method);
    if (result >= 0) result = append(request.message);
    // The timeout 0 selects sd-bus's default. An error reply from the server also comes back as a
    // negative result, so it ends in the throw below.
    if (result >= 0) result = sd_bus_call(bus, request.message, 0, &error.error, &reply.message);
    if (result < 0) {
      throw BenchError(std::string("sd-bus call failed: ") + std::strerror(-result));
    }
    return reply;
  }

 private:
  orb::UniqueFd serverEnd;
  sd_bus* bus = nullptr;
};

class SdBusPeer final : public EchoPeer {
 public:
  // `client` must stay declared before `server`: its constructor creates the descriptor that the
  // server process is started with. This process's copy may be closed only after that start.
  explicit SdBusPeer(const std::string& program)
      : server(program, {kServeArgument, "sdbus"}, client.ServerEnd().Get()) {
    // The pair now ends with the two connections.
    client.ServerEnd().Reset();
  }

  pid_t Pid() override { return server.Pid(); }
  Task SmallEcho() override;
  Task BytesEcho(const values::Bytes& data) override;

 private:
  SdBusClient client;
  ServerProcess server;
};

Task SdBusPeer::SmallEcho() {
  return CheckedOnce([this](bool) {
    MessageRef reply = client.Call("EchoSmall", [](sd_bus_message* request) {
      return sd_bus_message_append(request, "xs", kSmallNumber, kSmallText);
    });
    std::int64_t number = 0;
    const char* text = nullptr;
    // `text` points into the reply message, so `reply` has to live until the comparison is done.
    if (sd_bus_message_read(reply.message, "xs", &number, &text) < 0 || number != kSmallNumber ||
        std::strcmp(text, kSmallText) != 0) {
      throw BenchError("sd-bus did not echo the small call");
    }
  });
}

Task SdBusPeer::BytesEcho(const values::Bytes& data) {
  // Unlike the JSON-RPC task, this one keeps a reference to `data`, so the caller must keep the
  // bytes alive and unchanged as long as the task may run.
  return CheckedOnce([this, &data](bool check) {
    MessageRef reply = client.Call("EchoBytes", [&data](sd_bus_message* request) {
      return sd_bus_message_append_array(request, 'y', data.data(), data.size());
    });
    const void* echoed = nullptr;
    std::size_t size = 0;
    if (sd_bus_message_read_array(reply.message, 'y', &echoed, &size) < 0 || size != data.size() ||
        (check && std::memcmp(echoed, data.data(), size) != 0)) {
      throw BenchError("sd-bus did not echo the byte string");
    }
  });
}

}  // namespace

int ServeSdBus() {
  sd_bus* bus = OpenPeer(kPassedDescriptor, true);
  if (bus == nullptr) return 1;
  sd_bus_slot* slot = nullptr;
  if (sd_bus_add_object_vtable(bus, &slot, kObjectPath, kInterface, kEchoTable, nullptr) < 0) {
    return 1;
  }
  // Announced only after the object is registered. Requests that arrive earlier wait in the
  // socket, as nothing is dispatched before the loop below.
  std::fputs(kReadyLine, stdout);
  std::fflush(stdout);
  for (;;) {
    const int processed = sd_bus_process(bus, nullptr);
    if (processed < 0) break;
    // A positive result means that something was handled and more may be queued, so process again
    // before sleeping. Only 0 leads to the wait, which has no time limit; an error, such as the
    // connection's end, leaves the loop.
    if (processed > 0) continue;
    if (sd_bus_wait(bus, UINT64_MAX) < 0) break;
  }
  sd_bus_slot_unref(slot);
  sd_bus_flush_close_unref(bus);
  return 0;
}

std::unique_ptr<EchoPeer> StartSdBus(const std::string& program) {
  return std::make_unique<SdBusPeer>(program);
}

}  // namespace bench::peers
