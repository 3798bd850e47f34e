// Bytes read ahead from a channel, so that a small frame, length and body, costs one read call.
#ifndef EXTRUN_TRANSPORT_READ_BUFFER_H_
#define EXTRUN_TRANSPORT_READ_BUFFER_H_

#include <cstddef>
#include <cstdint>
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
  // count, 0 at end of stream; throws orb::SystemError.
  std::size_t Refill(orb::IO& io);

  // Drops the buffered bytes, for a channel that is closed or replaced.
  void Clear() { begin = end = 0; }

 private:
  // Allocated on the first read, uninitialized.
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t begin = 0;
  std::size_t end = 0;
};

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_READ_BUFFER_H_
