// The host under measurement: a started extrun with the benchmark component loaded, and the
// platform's side of the objects created on it.
#ifndef EXTRUN_BENCH_HOST_SESSION_H_
#define EXTRUN_BENCH_HOST_SESSION_H_

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/frame_socket.h"
#include "peer/platform.h"
#include "peer/session.h"
#include "values/message.h"

namespace bench {

class HostSession;

// One hosted object as the benchmark holds it: a peer::HostedObject taken in by raw frames.
// Construction only listens and builds the create message; Create sends it. Destruction closes
// the platform's ends, which ends the object.
class BenchObject {
 public:
  BenchObject(HostSession& session, const std::string& className);
  BenchObject(const BenchObject&) = delete;
  BenchObject& operator=(const BenchObject&) = delete;
  ~BenchObject() = default;

  // Sends the create message and receives the description (reply 5); returns the nanoseconds
  // from the send to the whole reply. The reply is checked afterwards: throws BenchError when
  // no description came or it reports failure.
  double Create();
  // Accepts the callback channel that the host connects after the description. Throws
  // BenchError.
  void AcceptCallback();
  // Create, then AcceptCallback.
  void CreateAndAccept();

  // A method call frame: {"type": 2, "metNumber": method, "params": params}.
  static values::Bytes CallFrame(int method, values::Message params);
  // Sends `frame` on the object channel and receives the reply body; throws BenchError when
  // none comes.
  void RoundTrip(const values::Bytes& frame, values::Bytes& reply);
  // RoundTrip and decode.
  values::Message Call(const values::Bytes& frame);

  const values::Bytes& CreateFrame() const { return createFrame; }
  const values::Message& Description() const { return hosted.Description(); }
  std::size_t DescriptionSize() const { return descriptionSize; }
  std::uint64_t ClsId() const;
  FrameSocket& Object() { return *object; }
  // The callback channel's socket; null before AcceptCallback.
  FrameSocket* Callback() { return callback.get(); }

 private:
  HostSession& session;
  // Before the sockets, which work on its connections and go first.
  peer::HostedObject hosted;
  values::Bytes createFrame;
  std::unique_ptr<FrameSocket> object;
  std::unique_ptr<FrameSocket> callback;
  std::size_t descriptionSize = 0;
};

// A host started with the benchmark component: init sent and answered, nothing created yet.
class HostSession {
 public:
  // Throws BenchError when the host does not start or does not answer init. The host never
  // traces; `environment` is applied to its own after that.
  explicit HostSession(
      const std::string& componentPath,
      std::vector<std::pair<std::string, std::optional<std::string>>> environment = {});
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  peer::Platform& Platform() { return platform; }
  FrameSocket& Control() { return control; }
  pid_t Pid() { return platform.Host().Pid(); }

 private:
  peer::Platform platform;
  FrameSocket control;
};

// The resident memory of process `pid` in bytes (VmRSS); throws BenchError when unreadable.
std::size_t ResidentBytes(pid_t pid);

// The CPU time process `pid` has used so far, in user and kernel mode and with the time of its
// ended threads, in nanoseconds. Unlike a round trip it does not include waiting for the
// scheduler, so it shows the host's work alone. Throws BenchError when unreadable.
double CpuNanos(pid_t pid);

}  // namespace bench

#endif  // EXTRUN_BENCH_HOST_SESSION_H_
