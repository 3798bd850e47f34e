/*
 * Starts a host process with the component loaded, creates objects on it and talks to them over
 * sockets. A HostSession is usable once init was answered with success. Each HostedObject then
 * listens on two channels, sends its create message on the session's control socket and uses the
 * connections that the host makes back. Create has to succeed before calls or ClsId, and the
 * session must outlive its objects, which keep a reference to it. The functions at the end read a
 * process's memory and CPU time from the system.
 */
#include "bench/host_session.h"

#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "bench/sampling.h"
#include "peer/protocol.h"
#include "values/cbor_codec.h"

namespace bench {
namespace {

peer::Platform StartHost(
    std::vector<std::pair<std::string, std::optional<std::string>>> environment) {
  try {
    peer::PlatformOptions options;
    // An empty trace directory keeps the host from tracing, whatever the machine-wide trace
    // marker says: a traced host would write every message to a file.
    options.launch.environment = {{"EXTRUN_TRACE_DIR", ""}};
    options.launch.environment.insert(options.launch.environment.end(), environment.begin(),
                                      environment.end());
    return peer::Platform(std::move(options));
  } catch (const std::exception& error) {
    throw BenchError(std::string("the host did not start: ") + error.what());
  }
}

}  // namespace

// Both listeners exist before the message naming them is built, so the host can connect as soon as
// it has read it.
HostedObject::HostedObject(HostSession& owner, const std::string& className)
    : session(owner),
      objectListener(owner.Platform().NewChannelName("obj"), owner.Platform().Id()),
      callbackListener(owner.Platform().NewChannelName("cb"), owner.Platform().Id()) {
  createFrame = MessageFrame(peer::CreateMessage({
      .className = className,
      .name = "bench",
      .channel = objectListener.ChannelName(),
      .callbackChannel = callbackListener.ChannelName(),
  }));
}

// The FrameSockets only borrow their descriptors, so they go before the connections are closed.
// Either connection may be absent, when Create or AcceptCallback did not run or threw.
HostedObject::~HostedObject() {
  callback.reset();
  object.reset();
  if (callbackConnection) callbackConnection->Close();
  if (objectConnection) objectConnection->Close();
}

double HostedObject::Create() {
  values::Bytes reply;
  const Clock::time_point start = Clock::now();
  if (!session.Control().Send(createFrame)) throw BenchError("the create message was not sent");
  objectConnection = objectListener.Accept();
  if (!objectConnection) throw BenchError("the host did not connect an object channel");
  object = std::make_unique<FrameSocket>(objectConnection->Fd());
  if (!object->Receive(reply)) throw BenchError("no description came");
  // Taken before decoding: the figure covers send, accept and receive, but not the platform's own
  // CBOR work.
  const double elapsed = NanosSince(start);

  // The body alone, without the 4-byte length, which is the form in which the floor's commands
  // take a reply size.
  descriptionSize = reply.size();
  description = values::DecodeCbor(reply.data(), reply.size());
  // A missing retVal counts as success; only a false one, or a different message type, is a
  // failure.
  if (values::ToInt32(values::Member(description, "type")) != peer::kDescribeReplyType ||
      (values::HasMember(description, "retVal") &&
       !values::ToBool(values::Member(description, "retVal")))) {
    throw BenchError("the object did not attach: " + values::DumpCompact(description));
  }
  return elapsed;
}

void HostedObject::AcceptCallback() {
  callbackConnection = callbackListener.Accept();
  if (!callbackConnection) throw BenchError("the host did not connect a callback channel");
  callback = std::make_unique<FrameSocket>(callbackConnection->Fd());
}

void HostedObject::CreateAndAccept() {
  Create();
  AcceptCallback();
}

values::Bytes HostedObject::CallFrame(int method, values::Message params) {
  return MessageFrame(values::Message{
      {"type", peer::kCallMethodType}, {"metNumber", method}, {"params", std::move(params)}});
}

// Expects exactly one reply per request: the next frame on the channel is taken as the answer
// without looking at its type. A `reply` reused between calls spares the allocation.
void HostedObject::RoundTrip(const values::Bytes& frame, values::Bytes& reply) {
  if (!object->Send(frame) || !object->Receive(reply)) {
    throw BenchError("no reply on the object channel");
  }
}

values::Message HostedObject::Call(const values::Bytes& frame) {
  values::Bytes reply;
  RoundTrip(frame, reply);
  return values::DecodeCbor(reply.data(), reply.size());
}

std::uint64_t HostedObject::ClsId() const {
  return values::ToUInt64(values::Member(description, "cls_id"));
}

// The platform member is declared before control, so its descriptor exists when control borrows it
// and is still there when control is destroyed.
HostSession::HostSession(
    const std::string& componentPath,
    std::vector<std::pair<std::string, std::optional<std::string>>> environment)
    : platform(StartHost(std::move(environment))), control(platform.Control().Fd()) {
  const std::optional<values::Message> reply = platform.Init(componentPath);
  if (!reply || !values::HasMember(*reply, "result") ||
      !values::ToBool(values::Member(*reply, "result"))) {
    throw BenchError("the host did not answer init");
  }
}

std::size_t ResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind with position 0 tests only for a prefix. The kernel gives the figure in units of 1,024
    // bytes, so a line with 2048 kB returns 2,097,152.
    if (line.rfind("VmRSS:", 0) == 0) {
      std::istringstream fields(line.substr(6));
      std::size_t kibibytes = 0;
      fields >> kibibytes;
      return kibibytes * 1024;
    }
  }
  throw BenchError("no VmRSS for process " + std::to_string(pid));
}

double CpuNanos(pid_t pid) {
  clockid_t clock{};
  timespec now{};
  // The first call returns an error number and the second returns -1 on failure, so comparing with
  // 0 covers both.
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0) {
    throw BenchError("no CPU clock for process " + std::to_string(pid));
  }
  // A double holds whole nanoseconds exactly up to 2^53, about 104 days of CPU time.
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

}  // namespace bench
