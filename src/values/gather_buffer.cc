#include "values/gather_buffer.h"

namespace values {

void GatherBuffer::Append(const std::uint8_t* data, std::size_t count) {
  if (count == 0) return;
  OpenRun();
  bytes.insert(bytes.end(), data, data + count);
  pieces.back().size += count;
  size += count;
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
  other.ForEachPiece([this, &other](const std::uint8_t* data, std::size_t count) {
    const bool copied =
        data >= other.bytes.data() && data < other.bytes.data() + other.bytes.size();
    if (copied) {
      Append(data, count);
    } else {
      pieces.push_back({data, 0, count});
      size += count;
    }
  });
  other = GatherBuffer();
}

void GatherBuffer::Head(std::uint8_t major, std::uint64_t argument) {
  const auto type = static_cast<std::uint8_t>(major << 5);
  std::uint8_t head[9];
  std::size_t width = 0;
  if (argument < 24) {
    head[0] = static_cast<std::uint8_t>(type | argument);
  } else if (argument <= 0xFF) {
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

void GatherBuffer::Text(const char* text, std::size_t count) {
  Head(3, count);
  Append(reinterpret_cast<const std::uint8_t*>(text), count);
}

}  // namespace values
