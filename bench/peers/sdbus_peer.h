// sd-bus peer to peer over a socket pair, no bus daemon: a server connection in a process of its
// own on one end, the client's on the other.
#ifndef EXTRUN_BENCH_PEERS_SDBUS_PEER_H_
#define EXTRUN_BENCH_PEERS_SDBUS_PEER_H_

#include <memory>
#include <string>

#include "bench/peers/echo_peer.h"
#include "bench/peers/server_process.h"

namespace bench::peers {

// The server's main: serves the object on its end of the pair (kPassedDescriptor) until the
// other end closes or it is killed.
int ServeSdBus();

class SdBusPeer : public EchoPeer {
 public:
  // Makes the pair, starts the server from `program` (this program) on one end and opens the
  // client's connection on the other. Throws BenchError.
  explicit SdBusPeer(const std::string& program);
  ~SdBusPeer() override;

  pid_t Pid() override { return server.Pid(); }
  Task SmallEcho() override;
  Task BytesEcho(const values::Bytes& data) override;

 private:
  struct Client;

  std::unique_ptr<Client> client;
  ServerProcess server;
};

}  // namespace bench::peers

#endif  // EXTRUN_BENCH_PEERS_SDBUS_PEER_H_
