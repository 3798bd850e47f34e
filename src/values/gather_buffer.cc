/*
 * Holds the longer paths of GatherBuffer: choosing between copying a piece and recording its
 * address, merging two buffers, and writing CBOR heads whose argument needs bytes of its own.
 */
#include "values/gather_buffer.h"

namespace values {

void GatherBuffer::AppendInPlace(const std::uint8_t* data, std::size_t count) {
  if (count < kExternalSize) {
    Append(data, count);
    return;
  }
  externals.push_back({bytes.size(), data, count});
  externalSize += count;
}

void GatherBuffer::Append(GatherBuffer&& other) {
  // Taken before the append, since positions count copied bytes only: after 10 bytes here, a piece
  // at 3 in `other` moves to 13.
  const std::size_t offset = bytes.size();
  bytes.append(other.bytes.data(), other.bytes.size());
  for (External external : other.externals) {
    external.at += offset;
    externals.push_back(external);
  }
  externalSize += other.externalSize;
  other.Clear();
}

std::uint8_t* GatherBuffer::PutLongHead(std::uint8_t* at, std::uint8_t major,
                                        std::uint64_t argument) {
  const auto type = static_cast<std::uint8_t>(major << 5);
  std::size_t width = 0;
  if (argument <= 0xFF) {
    *at = type | 24;
    width = 1;
  } else if (argument <= 0xFFFF) {
    *at = type | 25;
    width = 2;
  } else if (argument <= 0xFFFFFFFF) {
    *at = type | 26;
    width = 4;
  } else {
    *at = type | 27;
    width = 8;
  }
  for (std::size_t i = 0; i < width; ++i) {
    // Most significant byte first: 256 has width 2 and is written as 0x01, 0x00.
    at[1 + i] = static_cast<std::uint8_t>(argument >> (8 * (width - 1 - i)));
  }
  return at + 1 + width;
}

}  // namespace values
