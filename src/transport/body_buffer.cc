#include "transport/body_buffer.h"

#include <cstring>
#include <memory>
#include <utility>

namespace transport {

void BodyBuffer::Grow(std::size_t size, std::size_t kept) {
  if (size <= capacity) return;
  auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  if (kept != 0) std::memcpy(grown.get(), bytes.get(), kept);
  bytes = std::move(grown);
  capacity = size;
}

void BodyBuffer::Trim(std::size_t bound) {
  if (capacity <= bound) return;
  bytes.reset();
  capacity = 0;
}

}  // namespace transport
