// Bytes of a frame gathered from pieces: small ones copied in one run of bytes, large ones left
// where they are and written from there (writev), so that a large byte string is not copied
// into the frame.
#ifndef EXTRUN_VALUES_GATHER_BUFFER_H_
#define EXTRUN_VALUES_GATHER_BUFFER_H_

#include <cstddef>
#include <cstdint>

#include "values/inline_vector.h"

namespace values {

class GatherBuffer {
 public:
  // Pieces at least this large stay where they are; smaller ones are copied.
  static constexpr std::size_t kExternalSize = 64 * 1024;

  void Push(std::uint8_t byte) {
    OpenRun();
    bytes.push_back(byte);
    ++pieces.back().size;
    ++size;
  }
  void Append(const std::uint8_t* data, std::size_t count) {
    if (count == 0) return;
    OpenRun();
    bytes.append(data, count);
    pieces.back().size += count;
    size += count;
  }
  // Appends `size` bytes at `data`, which must stay in place until the frame is written when
  // they are kExternalSize or more.
  void AppendInPlace(const std::uint8_t* data, std::size_t size);
  // Appends `size` bytes for the caller to write, at the pointer returned, before anything else
  // is appended.
  std::uint8_t* Extend(std::size_t size);
  // Appends everything of `other`, which is left empty.
  void Append(GatherBuffer&& other);
  // A CBOR head of `major` type with `argument` in its shortest form.
  void Head(std::uint8_t major, std::uint64_t argument) {
    if (argument < 24) {
      Push(static_cast<std::uint8_t>((major << 5) | argument));
    } else {
      LongHead(major, argument);
    }
  }
  // A CBOR text string.
  void Text(const char* text, std::size_t count) {
    Head(3, count);
    Append(reinterpret_cast<const std::uint8_t*>(text), count);
  }

  std::size_t Size() const { return size; }
  // The copied bytes, the first of them at offset 0 of the frame.
  std::uint8_t* Bytes() { return bytes.data(); }

  // Calls `visit(data, size)` for each piece in order.
  template <typename Visit>
  void ForEachPiece(Visit&& visit) const {
    for (const Piece& piece : pieces) {
      visit(piece.external != nullptr ? piece.external : bytes.data() + piece.begin, piece.size);
    }
  }
  std::size_t PieceCount() const { return pieces.size(); }

 private:
  struct Piece {
    // Null for a run of copied bytes, which starts at `begin` of `bytes`.
    const std::uint8_t* external;
    std::size_t begin;
    std::size_t size;
  };

  // Head for an argument of 24 or more.
  void LongHead(std::uint8_t major, std::uint64_t argument);

  void OpenRun() {
    if (pieces.empty() || pieces.back().external != nullptr) {
      pieces.push_back({nullptr, bytes.size(), 0});
    }
  }

  // What a small frame needs lives inside the buffer: a small reply allocates nothing.
  static constexpr std::size_t kInlinePieces = 4;
  static constexpr std::size_t kInlineBytes = 192;

  InlineVector<std::uint8_t, kInlineBytes> bytes;
  InlineVector<Piece, kInlinePieces> pieces;
  std::size_t size = 0;
};

}  // namespace values

#endif  // EXTRUN_VALUES_GATHER_BUFFER_H_
