/*
 * Both echoes wrap their arguments in an array and go through HostPeer::Echo, which makes one
 * checked call up front and then returns a task for the repeated calls. HostPeer holds only a
 * reference to its HostUnderTest, which must therefore outlive the peer and its tasks.
 */
#include "bench/peers/host_peer.h"

#include <memory>
#include <utility>

#include "bench/components/bench_classes.h"
#include "bench/process_probe.h"
#include "bench/round_trip.h"
#include "peer/protocol.h"
#include "values/cbor_codec.h"

namespace bench::peers {

HostUnderTest::HostUnderTest(const std::string& componentPath, const std::vector<int>& cpus)
    : session(componentPath), echo(session, bench_component::kEchoClass) {
  if (!cpus.empty()) PinTo(session.Pid(), cpus);
  echo.CreateAndAccept();
}

Task HostPeer::SmallEcho() {
  return Echo(bench_component::kEchoMethod,
              values::Message::array({kSmallNumber, std::string(kSmallText)}));
}

Task HostPeer::BytesEcho(const values::Bytes& data) {
  return Echo(bench_component::kEchoBinaryMethod,
              values::Message::array({values::Message{{"binary", values::ByteString(data)}}}));
}

Task HostPeer::Echo(int method, values::Message params) {
  BenchObject& echo = host.Echo();
  auto request = std::make_shared<values::Bytes>(BenchObject::CallFrame(method, params));
  CheckedReply(echo, *request, params);
  if (!encodeEachCall) {
    Task call = HostTask(echo, *request);
    // The task holds the request it sends.
    return [request, call] { return call(); };
  }
  auto reply = std::make_shared<values::Bytes>();
  // The check above was the last other use of `params`, so it moves into the task. `reply` sits
  // behind a shared pointer because a const lambda could not write to a captured value.
  return [&echo, method, params = std::move(params), reply] {
    const Clock::time_point start = Clock::now();
    echo.RoundTrip(BenchObject::CallFrame(method, params), *reply);
    const values::Message message = values::DecodeCbor(reply->data(), reply->size());
    // The clock stops before the type check, leaving encoding, round trip and decoding in the
    // figure.
    const double elapsed = NanosSince(start);
    if (values::ToInt32(values::Member(message, "type")) != peer::kCallMethodReplyType) {
      throw BenchError("the host did not reply to a call");
    }
    return elapsed;
  };
}

}  // namespace bench::peers
