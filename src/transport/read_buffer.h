// Bytes read ahead from a channel, so that a small frame, length and body, costs one read call.
#ifndef EXTRUN_TRANSPORT_READ_BUFFER_H_
#define EXTRUN_TRANSPORT_READ_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "orb/io/io.h"

namespace transport {

class ReadBuffer {
 public:
  static constexpr std::size_t kCapacity = 64 * 1024;

  std::size_t Available() const { return end - begin; }

  // Moves up to `size` buffered bytes to `destination`; returns how many.
  std::size_t Take(std::uint8_t* destination, std::size_t size);

  // Only when nothing is buffered: one read of up to kCapacity bytes from `io`. Returns the
  // count, 0 at end of stream; throws orb::SystemError, also the one RefillArrived kept.
  std::size_t Refill(orb::IO& io);

  // Only when nothing is buffered: copies what has already arrived on the socket `io`, without
  // waiting, and leaves it there until Consume. False when nothing has arrived yet; true when
  // bytes came, the stream ended or the read failed. A failure is kept for the next Refill to
  // throw (a socket reports its error once); a descriptor that is no socket fails nothing, and
  // Refill reads it as before.
  //
  // The bytes stay because a Unix stream socket wakes the sender's thread, asleep in its read for
  // the answer, when its bytes leave the receiver (their space goes back to the sender): taken at
  // once, a request found while spinning wakes the platform for nothing while the answer is being
  // made. Taken once the answer is written, they wake nobody more (the answer woke the reader).
  bool RefillArrived(orb::IO& io);

  // Takes the bytes RefillArrived left on the socket off it; they stay buffered. Refill and every
  // other read of `io` must come after, and an answer written, right after. A failure is kept
  // for the next Refill.
  void Consume(orb::IO& io);

  // Drops the buffered bytes and a kept failure, for a channel that is closed or replaced.
  void Clear() {
    begin = end = 0;
    unconsumed = 0;
    failure = nullptr;
  }

 private:
  // Allocated on the first read, uninitialized.
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t begin = 0;
  std::size_t end = 0;
  // The first bytes of `bytes` that are still on the socket.
  std::size_t unconsumed = 0;
  // Cleared when the descriptor turned out to be no socket: it is then read as any file.
  bool peekable = true;
  std::exception_ptr failure;
};

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_READ_BUFFER_H_
