// Differential fuzzing of the plain method call: each input, a request body, is served twice by
// one object bound to the class "Main" of the full test component, once the plain way and once
// decoded as a message the general way, and the two replies must be the same bytes. Inputs the
// plain way does not take are skipped. The platform's end answers no call-back: it shut its
// writing side, so a call-back that waits for an answer gets the end of the channel, alike on
// both ways.
//
// Requests that call the methods that crash, abort or block by design are left out.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "components/full_component.h"
#include "fuzz/bound_object.h"
#include "fuzz/fuzz_check.h"
#include "peer/listener.h"
#include "site/add_in_site.h"
#include "transport/message_types.h"
#include "values/cbor_codec.h"
#include "values/message.h"
#include "values/plain_call.h"
#include "values/utf.h"

namespace {

// The platform's end of one object channel. The object writes whole frames before the serving
// returns, and the frames of inputs of the fuzzer's size fit the socket's buffer, so what is
// there once a request was served is all the object sent for it.
class CollectedChannel {
 public:
  explicit CollectedChannel(peer::Connection connection) : connection(std::move(connection)) {
    ::shutdown(this->connection.Fd(), SHUT_WR);
  }

  // Every byte the object sent since the last call.
  values::Bytes TakeAll() {
    values::Bytes taken;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
      const ssize_t count = ::recv(connection.Fd(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (count <= 0) break;
      taken.insert(taken.end(), buffer, buffer + count);
    }
    return taken;
  }

 private:
  peer::Connection connection;
};

bool CallsMethodToAvoid(const values::PlainCall& call) {
  namespace main_class = testcomp::main_class;
  return call.method == main_class::kCrash || call.method == main_class::kAbort ||
         call.method == main_class::kBlock;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PrepareMainObjects();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  values::PlainCall call;
  if (!values::ParsePlainCall(data, size, transport::kCallMethodType, call) ||
      CallsMethodToAvoid(call))
    return -1;
  values::Message request = values::DecodeCbor(data, size);

  std::optional<CollectedChannel> platformEnd;
  std::shared_ptr<site::AddInSite> object = fuzz::BindMainObject("plainfuzz", platformEnd);

  FUZZ_CHECK(object->ServePlainCall(data, size));
  const values::Bytes plain = platformEnd->TakeAll();
  object->ServeRequest(request);
  const values::Bytes general = platformEnd->TakeAll();
  FUZZ_CHECK(!plain.empty());
  FUZZ_CHECK(plain == general);
  object.reset();
  return 0;
}
