#include "bench/peers/capnp_peer.h"

#include <capnp/ez-rpc.h>
#include <kj/async.h>

#include <cstdio>
#include <cstring>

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
    context.getResults(capnp::MessageSize{data.size() / 8 + 8, 0}).setData(data);
    return kj::READY_NOW;
  }
};

std::string Address(const std::string& path) { return "unix:" + path; }

}  // namespace

int ServeCapnp(const std::string& path) {
  capnp::EzRpcServer server(kj::heap<EchoServer>(), Address(path));
  server.getPort().wait(server.getWaitScope());
  std::fputs(kReadyLine, stdout);
  std::fflush(stdout);
  kj::NEVER_DONE.wait(server.getWaitScope());
}

struct CapnpPeer::Client {
  explicit Client(const std::string& path) : rpc(Address(path)), echo(rpc.getMain<::Echo>()) {}

  capnp::EzRpcClient rpc;
  ::Echo::Client echo;
};

CapnpPeer::CapnpPeer(const std::string& program, const std::string& path)
    : server(program, {kServeArgument, "capnp", path}), client(std::make_unique<Client>(path)) {}

CapnpPeer::~CapnpPeer() = default;

Task CapnpPeer::SmallEcho() {
  Client& c = *client;
  auto call = [&c](bool) {
    auto request = c.echo.smallRequest(capnp::MessageSize{8, 0});
    request.setNumber(kSmallNumber);
    request.setText(kSmallText);
    const auto response = request.send().wait(c.rpc.getWaitScope());
    if (response.getNumber() != kSmallNumber || response.getText() != kSmallText) {
      throw BenchError("Cap'n Proto did not echo the small call");
    }
  };
  return CheckedOnce(call);
}

Task CapnpPeer::BytesEcho(const values::Bytes& data) {
  Client& c = *client;
  auto call = [&c, &data](bool check) {
    auto request = c.echo.bytesRequest(capnp::MessageSize{data.size() / 8 + 8, 0});
    request.setData(kj::arrayPtr(data.data(), data.size()));
    const auto response = request.send().wait(c.rpc.getWaitScope());
    const auto echoed = response.getData();
    if (echoed.size() != data.size() ||
        (check && std::memcmp(echoed.begin(), data.data(), data.size()) != 0)) {
      throw BenchError("Cap'n Proto did not echo the byte string");
    }
  };
  return CheckedOnce(call);
}

}  // namespace bench::peers
