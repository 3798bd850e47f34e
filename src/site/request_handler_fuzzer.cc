// Fuzzes AddInSite::HandleRequest on an object bound to the class "Main" of the full test
// component. The input is a CBOR body: an array is a sequence of requests served in order, any
// other value one request. Each input gets a new object whose replies are read and dropped by
// the fuzzer's end of the object channel; that end sends nothing, so a call-back that waits
// for an answer gets the end of the channel.
//
// Requests that call the methods that crash, abort or block by design are left out.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "components/full_component.h"
#include "fuzz/bound_object.h"
#include "fuzz/fuzz_check.h"
#include "peer/listener.h"
#include "site/add_in_site.h"
#include "transport/message_types.h"
#include "values/cbor_codec.h"
#include "values/message.h"
#include "values/utf.h"

namespace {

constexpr std::size_t kMaxRequests = 32;

bool CallsMethodToAvoid(const values::Message& request) {
  namespace main_class = testcomp::main_class;
  try {
    if (transport::MessageType(request) != transport::kCallMethodType) return false;
  } catch (const values::conversion_error&) {
    return false;
  }
  if (!values::HasMember(request, "metNumber")) return false;
  const values::Message& method = values::Member(request, "metNumber");
  if (!method.is_number_integer()) return false;
  const auto number = method.get<std::int64_t>();
  return number == main_class::kCrash || number == main_class::kAbort ||
         number == main_class::kBlock;
}

std::vector<values::Message> Requests(const std::uint8_t* data, std::size_t size) {
  values::Message value;
  try {
    value = values::DecodeCbor(data, size);
  } catch (const values::SerializationError&) {
    return {};
  }
  std::vector<values::Message> requests;
  if (!value.is_array()) {
    requests.push_back(std::move(value));
  } else {
    for (values::Message& element : value) {
      if (requests.size() == kMaxRequests) break;
      requests.push_back(std::move(element));
    }
  }
  std::erase_if(requests, CallsMethodToAvoid);
  return requests;
}

// The platform's end of one object channel: everything the object sends is read and dropped
// until the object closes the channel.
class DrainedChannel {
 public:
  explicit DrainedChannel(peer::Connection connection) : connection(std::move(connection)) {
    ::shutdown(this->connection.Fd(), SHUT_WR);
    drain = std::thread([fd = this->connection.Fd()] {
      std::uint8_t buffer[64 * 1024];
      while (::read(fd, buffer, sizeof buffer) > 0) {
      }
    });
  }
  // The object's end must be closed first.
  ~DrainedChannel() { drain.join(); }
  DrainedChannel(const DrainedChannel&) = delete;
  DrainedChannel& operator=(const DrainedChannel&) = delete;

 private:
  peer::Connection connection;
  std::thread drain;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PrepareMainObjects();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<values::Message> requests = Requests(data, size);
  if (requests.empty()) return -1;

  std::optional<DrainedChannel> platformEnd;
  std::shared_ptr<site::AddInSite> object = fuzz::BindMainObject("fuzz", platformEnd);
  for (values::Message& request : requests) object->ServeRequest(request);
  object.reset();
  return 0;
}
