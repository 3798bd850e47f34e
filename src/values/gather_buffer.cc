/*
 * Keeps large pieces as pointers with their offset among the copied bytes, and joins two such
 * buffers.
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
  // Read before the append grows it: with 10 bytes here, an external at 5 moves to 15.
  const std::size_t offset = bytes.size();
  bytes.append(other.bytes.data(), other.bytes.size());
  for (External external : other.externals) {
    external.at += offset;
    externals.push_back(external);
  }
  externalSize += other.externalSize;
  other.Clear();
}

}  // namespace values
