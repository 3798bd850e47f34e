/*
 * Serves bytes from one heap block between two offsets: Take advances the first, and both refills
 * reset the pair, so bytes still buffered at a refill are lost.
 */
#include "transport/read_buffer.h"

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
  // Reset before the read can throw, so a failure leaves the buffer empty.
  begin = end = 0;
  // The exchange clears the kept failure first, so the call after this one reads again.
  if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
  end = io.Read(bytes.get(), kCapacity);
  return end;
}

bool ReadBuffer::RefillArrived(orb::IO& io) {
  if (!bytes) bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kCapacity);
  begin = end = 0;
  try {
    const std::ptrdiff_t count = io.ReadArrived(bytes.get(), kCapacity);
    if (count < 0) return false;
    end = static_cast<std::size_t>(count);
  } catch (const orb::SystemError& error) {
    if (error.nativeCode != ENOTSOCK) failure = std::current_exception();
  }
  return true;
}

}  // namespace transport
