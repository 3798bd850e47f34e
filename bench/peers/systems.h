// The RPC systems the host is compared with. For each: the main of its server (this program
// started with kServeArgument and the system's name, see server_process.h), and the start of a
// server from `program` (this program) with a client connected to it. A start throws
// BenchError when the server does not come up or the client does not connect.
#ifndef EXTRUN_BENCH_PEERS_SYSTEMS_H_
#define EXTRUN_BENCH_PEERS_SYSTEMS_H_

#include <memory>
#include <string>

#include "bench/peers/echo_peer.h"

namespace bench::peers {

// Cap'n Proto RPC (EzRpc, a `capnp compile -oc++` schema) over the unix socket `path`.
int ServeCapnp(const std::string& path);
std::unique_ptr<EchoPeer> StartCapnp(const std::string& program, const std::string& path);

// gRPC C++, a synchronous server and a stub, over the address unix:`path`.
int ServeGrpc(const std::string& path);
std::unique_ptr<EchoPeer> StartGrpc(const std::string& program, const std::string& path);

// sd-bus peer to peer over a socket pair, no bus daemon: the server's connection on its end of
// the pair (kPassedDescriptor), the client's on the other.
int ServeSdBus();
std::unique_ptr<EchoPeer> StartSdBus(const std::string& program);

// JSON-RPC 2.0 over an AF_UNIX stream socket at `path`, one request or response per line
// (nlohmann-json); the server takes one connection and answers each request with its "params"
// as the "result". A byte string travels as base64 text, the way JSON carries one.
int ServeJsonRpc(const std::string& path);
std::unique_ptr<EchoPeer> StartJsonRpc(const std::string& program, const std::string& path);

}  // namespace bench::peers

#endif  // EXTRUN_BENCH_PEERS_SYSTEMS_H_
