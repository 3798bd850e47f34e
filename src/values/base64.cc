/*
 * Packs each three bytes into a 24-bit group and writes it as four 6-bit alphabet characters, then
 * handles the one or two bytes left over.
 */
#include "values/base64.h"

namespace values {

std::string Base64Url(const std::uint8_t* data, std::size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // Sized exactly up front, since no padding is written: 4 bytes need 1 * 4 + 2 = 6 characters.
  std::string text((size / 3) * 4 + (size % 3 == 0 ? 0 : size % 3 + 1), '\0');
  std::size_t out = 0;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t group =
        (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    text[out++] = kAlphabet[(group >> 18) & 0x3F];
    text[out++] = kAlphabet[(group >> 12) & 0x3F];
    text[out++] = kAlphabet[(group >> 6) & 0x3F];
    text[out++] = kAlphabet[group & 0x3F];
  }
  // Absent bytes count as zero bits: a lone 0xFF gives indexes 63 and 48, "_w".
  if (i < size) {
    std::uint32_t group = std::uint32_t{data[i]} << 16;
    if (i + 1 < size) group |= std::uint32_t{data[i + 1]} << 8;
    text[out++] = kAlphabet[(group >> 18) & 0x3F];
    text[out++] = kAlphabet[(group >> 12) & 0x3F];
    if (i + 1 < size) text[out++] = kAlphabet[(group >> 6) & 0x3F];
  }
  return text;
}

}  // namespace values
