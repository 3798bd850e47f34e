// The bytes of a large byte string parameter, copied out of a frame's body while the rest of the
// body still arrives, so that the copy the parameter's record needs is made in the gaps between
// the reads instead of after the last one.
#ifndef EXTRUN_TRANSPORT_EARLY_COPY_H_
#define EXTRUN_TRANSPORT_EARLY_COPY_H_

#include <cstddef>
#include <cstdint>

namespace transport {

// Copies the first byte string parameter of at least values::BufferPool::kLargeSize bytes that
// the beginning of a plain call shows (values::FindLargeParameter) into a block of the kind a
// record holds (values::BufferPool::AllocateHeap's). Only a block the pool keeps is used, so
// memory still follows the bytes that arrive: the first large call of a size is copied after it
// has arrived, as before. The frame's own bytes stay as they are.
class EarlyCopy {
 public:
  EarlyCopy() = default;
  ~EarlyCopy() { Drop(); }
  EarlyCopy(const EarlyCopy&) = delete;
  EarlyCopy& operator=(const EarlyCopy&) = delete;

  // Whether a body of `length` bytes may hold a byte string worth copying early.
  static bool MayCopy(std::size_t length);

  // Looks at a body of `length` bytes of which body[0, received) have arrived, and copies what
  // came of the byte string it found. `body` may move between calls; its bytes may not change.
  void Arrived(const std::uint8_t* body, std::size_t received, std::size_t length);

  // Hands over the block holding the `size` bytes at `offset` of the body, whole; null when
  // no such copy was made. The caller releases it with values::BufferPool::Free.
  std::uint8_t* Take(std::size_t offset, std::size_t size);

  // Whether bytes are being copied: reads then come in pieces of at most kPiece bytes, so that
  // each piece is copied while the next one arrives.
  bool Copying() const { return state == State::kCopying; }
  static constexpr std::size_t kPiece = 256 * 1024;

  // Gives the block back, and looks at the next body afresh.
  void Drop();

 private:
  enum class State : std::uint8_t { kLooking, kCopying, kNone };

  State state = State::kLooking;
  std::size_t offset = 0;
  std::size_t size = 0;
  std::size_t copied = 0;
  std::uint8_t* block = nullptr;
};

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_EARLY_COPY_H_
