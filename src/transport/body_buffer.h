// Memory for frame bodies that the bytes read will overwrite: it grows without zero-filling and
// keeps its capacity from one message to the next. Large memory is a block of the process's
// BufferPool, which gets it back when the buffer is trimmed.
#ifndef EXTRUN_TRANSPORT_BODY_BUFFER_H_
#define EXTRUN_TRANSPORT_BODY_BUFFER_H_

#include <cstddef>
#include <cstdint>

#include "values/buffer_pool.h"

namespace transport {

class BodyBuffer {
 public:
  std::uint8_t* Data() { return block.Data(); }
  const std::uint8_t* Data() const { return block.Data(); }
  std::size_t Capacity() const { return block.Capacity(); }

  // Makes room for at least `size` bytes; the first `kept` bytes stay as they are. When the
  // pool keeps a block for `wanted` bytes (at least `size`), that one is taken instead.
  void Grow(std::size_t size, std::size_t kept, std::size_t wanted);

  // Gives the memory back when it holds more than `bound` bytes.
  void Trim(std::size_t bound);

 private:
  values::PooledBlock block;
};

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_BODY_BUFFER_H_
