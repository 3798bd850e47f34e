/*
 * Measures Cap'n Proto echoes over a unix socket, with both ends in this one source. ServeCapnp
 * runs in the server process and answers through EchoServer, while CapnpPeer starts that process,
 * connects and hands out the timed tasks. The client's event loop turns only while a call waits
 * for its response, so calls run one at a time on the calling thread. The tasks use the peer's
 * connection and must not outlive it.
 */
#include <capnp/ez-rpc.h>
#include <kj/async.h>

#include <cstdio>
#include <cstring>

#include "bench/peers/server_process.h"
#include "bench/peers/systems.h"
#include "echo.capnp.h"

namespace bench::peers {
namespace {

class EchoServer final : public ::Echo::Server {
 protected:
  kj::Promise<void> small(SmallContext context) override {
    const auto params = context.getParams();
    auto results = context.getResults();
    results.setNumber(params.getNumber());
    results.setText(params.getText());
    return kj::READY_NOW;
  }
  kj::Promise<void> bytes(BytesContext context) override {
    const auto data = context.getParams().getData();
    // The size hint is in 8-byte words: 1,000 bytes give 125 + 8 = 133, the 8 covering rounding
    // and the message's own structure. It lets the reply fit its first segment instead of growing.
    context.getResults(capnp::MessageSize{data.size() / 8 + 8, 0}).setData(data);
    return kj::READY_NOW;
  }
};

std::string Address(const std::string& path) { return "unix:" + path; }

class CapnpPeer final : public EchoPeer {
 public:
  // Members are initialised in declaration order, so the server process is started before the
  // client connects, and the client is destroyed before the server.
  CapnpPeer(const std::string& program, const std::string& path)
      : server(program, {kServeArgument, "capnp", path}),
        rpc(Address(path)),
        echo(rpc.getMain<::Echo>()) {}
  // The client's members may throw from their destructors; here that ends the program.
  ~CapnpPeer() noexcept override {}

  pid_t Pid() override { return server.Pid(); }
  Task SmallEcho() override;
  Task BytesEcho(const values::Bytes& data) override;

 private:
  ServerProcess server;
  capnp::EzRpcClient rpc;
  ::Echo::Client echo;
};

Task CapnpPeer::SmallEcho() {
  // The flag is ignored: comparing two small fields costs next to nothing, so every call checks in
  // full.
  auto call = [this](bool) {
    auto request = echo.smallRequest(capnp::MessageSize{8, 0});
    request.setNumber(kSmallNumber);
    request.setText(kSmallText);
    const auto response = request.send().wait(rpc.getWaitScope());
    if (response.getNumber() != kSmallNumber || response.getText() != kSmallText) {
      throw BenchError("Cap'n Proto did not echo the small call");
    }
  };
  return CheckedOnce(call);
}

Task CapnpPeer::BytesEcho(const values::Bytes& data) {
  auto call = [this, &data](bool check) {
    auto request = echo.bytesRequest(capnp::MessageSize{data.size() / 8 + 8, 0});
    request.setData(kj::arrayPtr(data.data(), data.size()));
    const auto response = request.send().wait(rpc.getWaitScope());
    const auto echoed = response.getData();
    // The size is compared on each call, the contents only on the untimed first one, as memcmp
    // would add time that grows with the data.
    if (echoed.size() != data.size() ||
        (check && std::memcmp(echoed.begin(), data.data(), data.size()) != 0)) {
      throw BenchError("Cap'n Proto did not echo the byte string");
    }
  };
  return CheckedOnce(call);
}

}  // namespace

int ServeCapnp(const std::string& path) {
  capnp::EzRpcServer server(kj::heap<EchoServer>(), Address(path));
  // The port resolves once the server is listening, so the ready line is not printed too early.
  server.getPort().wait(server.getWaitScope());
  std::fputs(kReadyLine, stdout);
  std::fflush(stdout);
  // Runs the event loop without end; this wait does not return, hence no return value.
  kj::NEVER_DONE.wait(server.getWaitScope());
}

std::unique_ptr<EchoPeer> StartCapnp(const std::string& program, const std::string& path) {
  return std::make_unique<CapnpPeer>(program, path);
}

}  // namespace bench::peers
