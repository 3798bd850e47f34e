// Frames on a borrowed stream socket, written and read the cheapest way a peer can: one send
// call per frame and reads ahead into a buffer, so that a small frame costs one receive call.
// Both sides of every floor and the platform's side of every host measurement use this class,
// so that the two differ only in what stands at the other end.
#ifndef EXTRUN_BENCH_FRAME_SOCKET_H_
#define EXTRUN_BENCH_FRAME_SOCKET_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "values/message.h"

namespace bench {

// Blocking calls on the socket give up after this long, so that a host that hangs fails the
// run instead of stalling it.
inline constexpr std::chrono::seconds kSocketTimeout{30};

// The 4-byte little-endian length followed by `body`.
values::Bytes Frame(const values::Bytes& body);
// Frame around the CBOR encoding of `message`.
values::Bytes MessageFrame(const values::Message& message);

class FrameSocket {
 public:
  // `fd` stays owned by the caller and must outlive this object. Sets kSocketTimeout for both
  // directions.
  explicit FrameSocket(int fd);
  FrameSocket(const FrameSocket&) = delete;
  FrameSocket& operator=(const FrameSocket&) = delete;

  // Sends a whole frame, length included, in one call (repeated only for what a large frame
  // leaves over). False when not all of it went out.
  bool Send(const std::uint8_t* frame, std::size_t size);
  bool Send(const values::Bytes& frame) { return Send(frame.data(), frame.size()); }

  // Receives the next frame's body into `body`, which keeps its capacity between calls. False at
  // the end of the stream, on an error or after kSocketTimeout without data.
  bool Receive(values::Bytes& body);
  // Receive, then decode the body.
  bool ReceiveMessage(values::Message& message);

  // From now on a receive that finds nothing read ahead first tries for up to `spin` to find
  // data without blocking, yielding the CPU between tries, as the host's object thread does
  // after a reply; 0 (the default) blocks at once.
  void SpinBeforeReceive(std::chrono::microseconds time) { spin = time; }

  int Fd() const { return fd; }

 private:
  static constexpr std::size_t kReadAhead = 64 * 1024;

  // Moves up to `size` read-ahead bytes to `destination`; returns how many.
  std::size_t Take(std::uint8_t* destination, std::size_t size);
  // One receive call into the empty read-ahead buffer (after the spin's tries, if any); false at
  // end of stream or error.
  bool Fill();
  // The spin's tries: true when a try received data (or met the end of the stream or an error,
  // for the blocking receive to see again), false when the spin ran out.
  bool SpinForData();

  int fd;
  std::unique_ptr<std::uint8_t[]> input;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::chrono::microseconds spin{0};
};

}  // namespace bench

#endif  // EXTRUN_BENCH_FRAME_SOCKET_H_
