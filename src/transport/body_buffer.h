// Memory for frame bodies that the bytes read will overwrite: it grows without zero-filling and
// keeps its capacity from one message to the next.
#ifndef EXTRUN_TRANSPORT_BODY_BUFFER_H_
#define EXTRUN_TRANSPORT_BODY_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace transport {

class BodyBuffer {
 public:
  std::uint8_t* Data() { return bytes.get(); }
  const std::uint8_t* Data() const { return bytes.get(); }
  std::size_t Capacity() const { return capacity; }

  // Makes room for at least `size` bytes; the first `kept` bytes stay as they are.
  void Grow(std::size_t size, std::size_t kept);

  // Gives the memory back when it holds more than `bound` bytes.
  void Trim(std::size_t bound);

 private:
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t capacity = 0;
};

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_BODY_BUFFER_H_
