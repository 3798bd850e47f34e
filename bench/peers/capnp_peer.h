// Cap'n Proto RPC over a unix socket: an EzRpc server in a process of its own and its client.
#ifndef EXTRUN_BENCH_PEERS_CAPNP_PEER_H_
#define EXTRUN_BENCH_PEERS_CAPNP_PEER_H_

#include <memory>
#include <string>

#include "bench/peers/echo_peer.h"
#include "bench/peers/server_process.h"

namespace bench::peers {

// The server's main: listens on the unix socket `path` and echoes until killed.
int ServeCapnp(const std::string& path);

class CapnpPeer : public EchoPeer {
 public:
  // Starts the server from `program` (this program) on `path` and connects. Throws BenchError.
  CapnpPeer(const std::string& program, const std::string& path);
  ~CapnpPeer() override;

  pid_t Pid() override { return server.Pid(); }
  Task SmallEcho() override;
  Task BytesEcho(const values::Bytes& data) override;

 private:
  struct Client;

  ServerProcess server;
  std::unique_ptr<Client> client;
};

}  // namespace bench::peers

#endif  // EXTRUN_BENCH_PEERS_CAPNP_PEER_H_
