// The floor: what two processes pay to exchange the same bytes over the same kind of socket.
//
// FloorPeer starts this program again as a second process that connects to two channels the way
// the host connects to its own (abstract AF_UNIX stream sockets with SO_PASSCRED) and then does
// nothing but answer: frames of a requested size, a connection plus a thread start, or frames
// written by several threads under one lock. Every command is one frame whose body has the size
// of the host's message it stands for, so both directions carry the host's byte counts.
#ifndef EXTRUN_BENCH_FLOOR_PEER_H_
#define EXTRUN_BENCH_FLOOR_PEER_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bench/frame_socket.h"
#include "peer/connection.h"
#include "peer/host_process.h"
#include "peer/listener.h"
#include "values/message.h"

namespace bench {

// The first argument that makes this program the floor's far end.
inline constexpr char kFloorPeerArgument[] = "--floor-peer";

// The far end's main: `arguments` are those after kFloorPeerArgument (id, command channel,
// event channel, the microseconds its command socket spins before a receive blocks, and the
// nanoseconds it works on each echo before it answers).
// Returns the exit status.
int RunFloorPeer(int argumentCount, char** arguments);

class FloorPeer {
 public:
  // Starts the far end from `program` (this program's path) and accepts both of its channels.
  // With a `spin`, the far end looks for its next command that long before it blocks (see
  // FrameSocket::SpinBeforeReceive); with `echoWork`, it keeps its CPU busy that long on each
  // echo before it answers. Throws BenchError when it does not connect.
  explicit FloorPeer(const std::string& program,
                     std::chrono::microseconds spin = std::chrono::microseconds{0},
                     std::chrono::nanoseconds echoWork = std::chrono::nanoseconds{0});
  FloorPeer(const FloorPeer&) = delete;
  FloorPeer& operator=(const FloorPeer&) = delete;
  ~FloorPeer();

  // A frame with a body of `requestSize` bytes that the far end answers with a frame with a
  // body of `replySize` bytes on the command channel.
  static values::Bytes EchoCommand(std::size_t requestSize, std::size_t replySize);
  // A frame with a body of `requestSize` bytes (at least 14 plus the name) that has the far end
  // connect to the channel `channelName` of `id`, start a thread, and have that thread send one
  // frame with a body of `replySize` bytes on the new connection.
  static values::Bytes ConnectCommand(std::size_t requestSize, std::uint64_t id,
                                      const std::string& channelName, std::size_t replySize);
  // Has the far end encode, before any timing, the event messages that the host would send for
  // `threads` threads posting `eachCount` events each, as the benchmark component posts them.
  void PrepareEvents(int threads, int eachCount, std::uint64_t clsId);
  // A frame of `requestSize` bytes that starts the prepared threads: they wait for each other,
  // then write their frames on the event channel, one send per frame under one lock; the far
  // end answers on the command channel with a frame of `replySize` bytes when all are joined.
  static values::Bytes EventsCommand(std::size_t requestSize, std::size_t replySize);

  FrameSocket& Commands() { return *commands; }
  FrameSocket& Events() { return *events; }
  std::uint64_t Id() const { return id; }
  pid_t Pid() { return process.Pid(); }

 private:
  std::uint64_t id;
  peer::Listener commandListener;
  peer::Listener eventListener;
  peer::HostProcess process;
  std::optional<peer::Connection> commandConnection;
  std::optional<peer::Connection> eventConnection;
  std::unique_ptr<FrameSocket> commands;
  std::unique_ptr<FrameSocket> events;
};

}  // namespace bench

#endif  // EXTRUN_BENCH_FLOOR_PEER_H_
