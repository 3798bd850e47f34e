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

  // Only when nothing is buffered: takes what has already arrived on the socket `io`, without
  // waiting. False when nothing has arrived yet; true when bytes came, the stream ended or the
  // read failed. A failure is kept for the next Refill to throw (a socket reports its error
  // once); a descriptor that is no socket fails nothing, and Refill reads it as before.
  bool RefillArrived(orb::IO& io);

  // Drops the buffered bytes and a kept failure, for a channel that is closed or replaced.
  void Clear() {
    begin = end = 0;
    failure = nullptr;
  }

 private:
  // Allocated on the first read, uninitialized.
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::exception_ptr failure;
};

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_READ_BUFFER_H_
