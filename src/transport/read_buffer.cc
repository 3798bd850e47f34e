/*
 * Serves reads from a buffer filled either by a plain read or by a peek at the socket. Take can
 * hand out peeked bytes at once, while `unconsumed` counts those still on the socket until Consume
 * reads them off. Both refills call Consume first, so that peeked bytes are not read again as new
 * ones.
 */
#include "transport/read_buffer.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "orb/io/error.h"

namespace transport {

std::size_t ReadBuffer::Take(std::uint8_t* destination, std::size_t size) {
  const std::size_t count = std::min(size, Available());
  if (count != 0) std::memcpy(destination, bytes.get() + begin, count);
  begin += count;
  return count;
}

std::size_t ReadBuffer::Refill(orb::IO& io) {
  if (!bytes) bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kCapacity);
  Consume(io);
  begin = end = 0;
  // Also throws what Consume has just kept; the exchange clears it, so the next Refill reads
  // again.
  if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
  end = io.Read(bytes.get(), kCapacity);
  return end;
}

bool ReadBuffer::RefillArrived(orb::IO& io) {
  if (!bytes) bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kCapacity);
  Consume(io);
  begin = end = 0;
  if (failure || !peekable) return true;
  try {
    const std::ptrdiff_t count = io.Receive(bytes.get(), kCapacity, MSG_PEEK | MSG_DONTWAIT);
    if (count < 0) return false;
    end = static_cast<std::size_t>(count);
    unconsumed = end;
  } catch (const orb::SystemError& error) {
    if (error.nativeCode == ENOTSOCK) {
      peekable = false;
    } else {
      failure = std::current_exception();
    }
  }
  return true;
}

void ReadBuffer::Consume(orb::IO& io) {
  if (unconsumed == 0) return;
  // The same bytes again, over their copy: nothing else reads the socket.
  std::size_t taken = 0;
  while (taken < unconsumed) {
    try {
      const std::ptrdiff_t count = io.ReadArrived(bytes.get() + taken, unconsumed - taken);
      // Another reader of the socket took them: the stream is out of step from here.
      if (count <= 0) throw orb::ErrnoError(__FILE__, __LINE__, "Read bytes went missing", EPIPE);
      // After a short read the loop goes on: with 100 bytes peeked and 60 taken, it asks for 40 at
      // offset 60.
      taken += static_cast<std::size_t>(count);
    } catch (const orb::SystemError&) {
      failure = std::current_exception();
      break;
    }
  }
  // Zeroed after a failure too, so the read is not retried; Take still serves the buffered bytes.
  unconsumed = 0;
}

}  // namespace transport
