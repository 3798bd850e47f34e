#include "transport/read_buffer.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace transport {

std::size_t ReadBuffer::Take(std::uint8_t* destination, std::size_t size) {
  const std::size_t count = std::min(size, Available());
  if (count != 0) std::memcpy(destination, bytes.get() + begin, count);
  begin += count;
  return count;
}

std::size_t ReadBuffer::Refill(orb::IO& io) {
  if (!bytes) bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kCapacity);
  begin = end = 0;
  end = io.Read(bytes.get(), kCapacity);
  return end;
}

}  // namespace transport
