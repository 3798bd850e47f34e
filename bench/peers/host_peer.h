// The extrun host as a peer: a host started with the benchmark component and its Echo object,
// called as extrun_bench calls it.
#ifndef EXTRUN_BENCH_PEERS_HOST_PEER_H_
#define EXTRUN_BENCH_PEERS_HOST_PEER_H_

#include <string>
#include <vector>

#include "bench/host_session.h"
#include "bench/peers/echo_peer.h"

namespace bench::peers {

// The host with one Echo object attached, its callback channel accepted.
class HostUnderTest {
 public:
  // The host is placed on `cpus` (empty: anywhere) before the object exists, so that the
  // object's thread inherits the placement. Throws BenchError.
  HostUnderTest(const std::string& componentPath, const std::vector<int>& cpus);

  HostSession& Session() { return session; }
  BenchObject& Echo() { return echo; }

 private:
  HostSession session;
  BenchObject echo;
};

class HostPeer : public EchoPeer {
 public:
  // Without `encodeEachCall` the platform's side sends a frame encoded beforehand and leaves
  // the reply's bytes undecoded, as extrun_bench does; with it, every call builds and encodes
  // its message and decodes the reply, as the other systems' clients do.
  HostPeer(HostUnderTest& host, bool encodeEachCall) : host(host), encodeEachCall(encodeEachCall) {}

  pid_t Pid() override { return host.Session().Pid(); }
  Task SmallEcho() override;
  Task BytesEcho(const values::Bytes& data) override;

 private:
  Task Echo(int method, values::Message params);

  HostUnderTest& host;
  bool encodeEachCall;
};

}  // namespace bench::peers

#endif  // EXTRUN_BENCH_PEERS_HOST_PEER_H_
