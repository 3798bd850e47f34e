/*
 * Writes CBOR heads whose argument does not fit in the first byte.
 */
#include "values/cbor_head.h"

namespace values {

std::uint8_t* PutLongCborHead(std::uint8_t* at, std::uint8_t major, std::uint64_t argument) {
  // Stopping at 27 keeps the shift below 64 bits; 256 moves on to 25, two bytes.
  std::uint8_t info = kCborArgumentFollows;
  while (info < kCborLongestArgument && argument >> (8 * CborArgumentWidth(info)) != 0) ++info;
  *at = CborInitial(major, info);
  const std::size_t width = CborArgumentWidth(info);
  for (std::size_t i = 0; i < width; ++i) {
    at[1 + i] = static_cast<std::uint8_t>(argument >> (8 * (width - 1 - i)));
  }
  return at + 1 + width;
}

}  // namespace values
