/*
 * Runs a host process for the benchmarks and talks to it over raw frames. HostSession starts the
 * host and initialises it with a component; a BenchObject then creates one object through the
 * session's control channel and wraps the object and callback connections in FrameSockets. Create
 * must come first, since RoundTrip and Call use the object socket it makes and ClsId reads the
 * description it attaches. Separate helpers read a process's memory and CPU time.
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

// Encodes the create message here, so that Create times no encoding.
BenchObject::BenchObject(HostSession& owner, const std::string& className)
    : session(owner),
      hosted(owner.Platform(), className, peer::RawFrames{}, {.name = "bench"}),
      createFrame(MessageFrame(hosted.CreateMessage())) {}

double BenchObject::Create() {
  values::Bytes reply;
  const Clock::time_point start = Clock::now();
  if (!session.Control().Send(createFrame)) throw BenchError("the create message was not sent");
  if (!hosted.AcceptObject()) throw BenchError("the host did not connect an object channel");
  object = std::make_unique<FrameSocket>(hosted.ObjectConnection().Fd());
  if (!object->Receive(reply)) throw BenchError("no description came");
  // The clock stops before decoding and attaching, leaving the send, the accept and the wait for
  // the description.
  const double elapsed = NanosSince(start);

  descriptionSize = reply.size();
  values::Message description = values::DecodeCbor(reply.data(), reply.size());
  // Taken now because the move into Attach gives the description away, and the error text needs
  // it.
  const std::string text = values::DumpCompact(description);
  try {
    hosted.Attach(std::move(description));
  } catch (const peer::SessionError&) {
    throw BenchError("the object did not attach: " + text);
  }
  return elapsed;
}

void BenchObject::AcceptCallback() {
  if (!hosted.AcceptCallback()) throw BenchError("the host did not connect a callback channel");
  callback = std::make_unique<FrameSocket>(hosted.CallbackConnection()->Fd());
}

void BenchObject::CreateAndAccept() {
  Create();
  AcceptCallback();
}

values::Bytes BenchObject::CallFrame(int method, values::Message params) {
  return MessageFrame(values::Message{
      {"type", peer::kCallMethodType}, {"metNumber", method}, {"params", std::move(params)}});
}

// The reply is simply the next frame on the channel, so only one request may be outstanding at a
// time.
void BenchObject::RoundTrip(const values::Bytes& frame, values::Bytes& reply) {
  if (!object->Send(frame) || !object->Receive(reply)) {
    throw BenchError("no reply on the object channel");
  }
}

values::Message BenchObject::Call(const values::Bytes& frame) {
  values::Bytes reply;
  RoundTrip(frame, reply);
  return values::DecodeCbor(reply.data(), reply.size());
}

std::uint64_t BenchObject::ClsId() const {
  return values::ToUInt64(values::Member(hosted.Description(), "cls_id"));
}

HostSession::HostSession(
    const std::string& componentPath,
    std::vector<std::pair<std::string, std::optional<std::string>>> environment)
    : platform(StartHost(std::move(environment))), control(platform.Control().Fd()) {
  // A missing reply, one without result and a false result all count as failure.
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
    // rfind with position 0 is a prefix test; substr(6) then drops the label's six characters. The
    // kernel gives kibibytes, so 2048 becomes 2097152 bytes.
    if (line.rfind("VmRSS:", 0) == 0) {
      std::istringstream fields(line.substr(6));
      std::size_t kibibytes = 0;
      fields >> kibibytes;
      return kibibytes * 1024;
    }
  }
  throw BenchError("no VmRSS for process " + std::to_string(pid));
}

// CPU time used so far by all threads of the process, so a cost is the difference of two calls: 2
// s and 500 ns read as 2000000500.
double CpuNanos(pid_t pid) {
  clockid_t clock{};
  timespec now{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0) {
    throw BenchError("no CPU clock for process " + std::to_string(pid));
  }
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

}  // namespace bench
