#include "values/gather_buffer.h"

namespace values {

std::uint8_t* GatherBuffer::Extend(std::size_t count) {
  OpenRun();
  const std::size_t at = bytes.size();
  bytes.resize_uninitialized(at + count);
  pieces.back().size += count;
  size += count;
  return bytes.data() + at;
}

void GatherBuffer::AppendInPlace(const std::uint8_t* data, std::size_t count) {
  if (count < kExternalSize) {
    Append(data, count);
    return;
  }
  pieces.push_back({data, 0, count});
  size += count;
}

void GatherBuffer::Append(GatherBuffer&& other) {
  for (const Piece& piece : other.pieces) {
    if (piece.external == nullptr) {
      Append(other.bytes.data() + piece.begin, piece.size);
    } else {
      pieces.push_back(piece);
      size += piece.size;
    }
  }
  other = GatherBuffer();
}

void GatherBuffer::LongHead(std::uint8_t major, std::uint64_t argument) {
  const auto type = static_cast<std::uint8_t>(major << 5);
  std::uint8_t head[9];
  std::size_t width = 0;
  if (argument <= 0xFF) {
    head[0] = type | 24;
    width = 1;
  } else if (argument <= 0xFFFF) {
    head[0] = type | 25;
    width = 2;
  } else if (argument <= 0xFFFFFFFF) {
    head[0] = type | 26;
    width = 4;
  } else {
    head[0] = type | 27;
    width = 8;
  }
  for (std::size_t i = 0; i < width; ++i) {
    head[1 + i] = static_cast<std::uint8_t>(argument >> (8 * (width - 1 - i)));
  }
  Append(head, 1 + width);
}

}  // namespace values
