/*
 * Replaces the pooled block with a larger one on demand and releases one that is too large.
 */
#include "transport/body_buffer.h"

#include <cstring>
#include <utility>

namespace transport {

void BodyBuffer::Grow(std::size_t size, std::size_t kept, std::size_t wanted) {
  if (size <= block.Capacity()) return;
  values::BufferPool& pool = values::BufferPool::Process();
  values::PooledBlock grown = pool.TakeKept(wanted);
  if (!grown) grown = pool.Acquire(size);
  // Copied before block is replaced; kept must not exceed the old capacity.
  if (kept != 0) std::memcpy(grown.Data(), block.Data(), kept);
  block = std::move(grown);
}

void BodyBuffer::Trim(std::size_t bound) {
  if (block.Capacity() > bound) block.Reset();
}

}  // namespace transport
