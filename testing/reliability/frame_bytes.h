// Frame bodies for the fault tests, well-formed or not, byte by byte.
#ifndef EXTRUN_TESTING_RELIABILITY_FRAME_BYTES_H_
#define EXTRUN_TESTING_RELIABILITY_FRAME_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "values/message.h"

namespace reliability {

using values::Bytes;

// Concatenation of byte pieces.
inline Bytes Join(std::initializer_list<Bytes> pieces) {
  Bytes joined;
  for (const Bytes& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
  return joined;
}

// The CBOR text item of a text shorter than 256 bytes.
inline Bytes CborText(std::string_view text) {
  Bytes item;
  if (text.size() < 24) {
    item.push_back(static_cast<std::uint8_t>(0x60 + text.size()));
  } else {
    item.push_back(0x78);
    item.push_back(static_cast<std::uint8_t>(text.size()));
  }
  item.insert(item.end(), text.begin(), text.end());
  return item;
}

// `arrays` arrays nested in one another, the innermost holding the integer 0.
inline Bytes NestedArrays(std::size_t arrays) {
  Bytes item(arrays, 0x81);
  item.push_back(0x00);
  return item;
}

// {"metNumber": method, "params": params, "type": 2}, with `params` as raw CBOR bytes.
inline Bytes ParamsCall(std::uint8_t method, const Bytes& params) {
  return Join({{0xA3},
               CborText("metNumber"),
               {method},
               CborText("params"),
               params,
               CborText("type"),
               {0x02}});
}

// {"metNumber": method, "params": NestedArrays(arrays), "type": 2}: the message itself is one
// more level, so `arrays` 1023 is as deep as a message may be.
inline Bytes NestedParamsCall(std::uint8_t method, std::size_t arrays) {
  return ParamsCall(method, NestedArrays(arrays));
}

// A frame: the body's length, 4 bytes little-endian, then the body.
inline Bytes Frame(const Bytes& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  return Join({{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)},
               body});
}

// A chunk frame's message.
inline values::Message Chunk(std::uint32_t count, std::uint32_t num, std::string piece) {
  return {{"type", 39}, {"count", count}, {"num", num}, {"chunk", std::move(piece)}};
}

}  // namespace reliability

#endif  // EXTRUN_TESTING_RELIABILITY_FRAME_BYTES_H_
