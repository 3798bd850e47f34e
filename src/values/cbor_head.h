// CBOR heads, the first byte of every item (major type and additional information) with the
// argument after it, and the simple values: one description for the decoder, the encoder, the
// plain-call reader and writer, and the frames written byte by byte.
#ifndef EXTRUN_VALUES_CBOR_HEAD_H_
#define EXTRUN_VALUES_CBOR_HEAD_H_

#include <cstddef>
#include <cstdint>

namespace values {

// Major types.
inline constexpr std::uint8_t kCborUnsigned = 0;
inline constexpr std::uint8_t kCborNegative = 1;
inline constexpr std::uint8_t kCborBytes = 2;
inline constexpr std::uint8_t kCborText = 3;
inline constexpr std::uint8_t kCborArray = 4;
inline constexpr std::uint8_t kCborMap = 5;
inline constexpr std::uint8_t kCborTag = 6;
inline constexpr std::uint8_t kCborSimple = 7;

// Additional information from which on the argument follows the first byte, in 1, 2, 4 or 8
// bytes (24 to 27).
inline constexpr std::uint8_t kCborArgumentFollows = 24;
inline constexpr std::uint8_t kCborLongestArgument = 27;
// The most bytes a head takes.
inline constexpr std::size_t kMostCborHeadSize = 9;

// The first byte of a head.
constexpr std::uint8_t CborInitial(std::uint8_t major, std::uint8_t info) {
  return static_cast<std::uint8_t>((major << 5) | info);
}

// Items of one byte.
inline constexpr std::uint8_t kCborFalse = CborInitial(kCborSimple, 20);
inline constexpr std::uint8_t kCborTrue = CborInitial(kCborSimple, 21);
inline constexpr std::uint8_t kCborNull = CborInitial(kCborSimple, 22);
inline constexpr std::uint8_t kCborEmptyMap = CborInitial(kCborMap, 0);

// PutCborHead for an argument of 24 or more.
std::uint8_t* PutLongCborHead(std::uint8_t* at, std::uint8_t major, std::uint64_t argument);

// Writes the head of `major` type with `argument` in its shortest form at `at` (room for
// kMostCborHeadSize bytes) and answers the byte after it.
inline std::uint8_t* PutCborHead(std::uint8_t* at, std::uint8_t major, std::uint64_t argument) {
  if (argument < kCborArgumentFollows) {
    *at = CborInitial(major, static_cast<std::uint8_t>(argument));
    return at + 1;
  }
  return PutLongCborHead(at, major, argument);
}

// How many bytes of argument follow a first byte with additional information `info` (24 to 27).
constexpr std::size_t CborArgumentWidth(std::uint8_t info) {
  return std::size_t{1} << (info - kCborArgumentFollows);
}

// The argument of `width` bytes at `at`, most significant first.
inline std::uint64_t LoadCborArgument(const std::uint8_t* at, std::size_t width) {
  std::uint64_t argument = 0;
  for (std::size_t i = 0; i < width; ++i) argument = (argument << 8) | at[i];
  return argument;
}

// Whether `argument`, carried in `width` bytes after the first byte, is in its shortest form:
// the form PutCborHead writes.
constexpr bool ShortestCborArgument(std::uint64_t argument, std::size_t width) {
  return argument >=
         (width == 1 ? std::uint64_t{kCborArgumentFollows} : std::uint64_t{1} << (4 * width));
}

}  // namespace values

#endif  // EXTRUN_VALUES_CBOR_HEAD_H_
