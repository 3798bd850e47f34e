// gRPC C++ over a unix: address: a synchronous server in a process of its own and a stub.
#ifndef EXTRUN_BENCH_PEERS_GRPC_PEER_H_
#define EXTRUN_BENCH_PEERS_GRPC_PEER_H_

#include <memory>
#include <string>

#include "bench/peers/echo_peer.h"
#include "bench/peers/server_process.h"

namespace bench::peers {

// The server's main: listens on the unix socket `path` and echoes until killed.
int ServeGrpc(const std::string& path);

class GrpcPeer : public EchoPeer {
 public:
  // Starts the server from `program` (this program) on `path` and connects. Throws BenchError.
  GrpcPeer(const std::string& program, const std::string& path);
  ~GrpcPeer() override;

  pid_t Pid() override { return server.Pid(); }
  Task SmallEcho() override;
  Task BytesEcho(const values::Bytes& data) override;

 private:
  struct Client;

  ServerProcess server;
  std::unique_ptr<Client> client;
};

}  // namespace bench::peers

#endif  // EXTRUN_BENCH_PEERS_GRPC_PEER_H_
