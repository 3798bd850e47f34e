// JSON-RPC 2.0 over an AF_UNIX stream socket, one request or response per line (nlohmann-json):
// a server in a process of its own and its client. A byte string travels as base64 text, the
// way JSON carries one.
#ifndef EXTRUN_BENCH_PEERS_JSONRPC_PEER_H_
#define EXTRUN_BENCH_PEERS_JSONRPC_PEER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "bench/peers/echo_peer.h"
#include "bench/peers/server_process.h"

namespace bench::peers {

// The server's main: listens on the unix socket `path`, takes one connection and answers every
// request with its "params" as the "result", until the connection ends.
int ServeJsonRpc(const std::string& path);

// Standard base64 with padding.
std::string Base64(const values::Bytes& data);

class JsonRpcPeer : public EchoPeer {
 public:
  // Starts the server from `program` (this program) on `path` and connects. Throws BenchError.
  JsonRpcPeer(const std::string& program, const std::string& path);
  ~JsonRpcPeer() override;

  pid_t Pid() override { return server.Pid(); }
  Task SmallEcho() override;
  Task BytesEcho(const values::Bytes& data) override;

 private:
  struct Client;

  ServerProcess server;
  std::unique_ptr<Client> client;
};

}  // namespace bench::peers

#endif  // EXTRUN_BENCH_PEERS_JSONRPC_PEER_H_
