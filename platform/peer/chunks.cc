/*
 * Cuts a JSON text into consecutive byte ranges and wraps each in a numbered chunk message, so
 * that joining the chunks in order gives the text back.
 */
#include "peer/chunks.h"

#include <stdexcept>
#include <string>

namespace peer {

std::vector<values::Message> ChunkFrames(std::string_view jsonText, std::size_t pieces,
                                         std::uint32_t startNum,
                                         std::optional<std::uint32_t> count) {
  if (pieces == 0) throw std::invalid_argument("a chunk sequence needs at least one piece");
  const std::uint32_t announced = count.value_or(static_cast<std::uint32_t>(pieces));
  const std::size_t base = jsonText.size() / pieces;
  const std::size_t longer = jsonText.size() % pieces;
  std::vector<values::Message> frames;
  frames.reserve(pieces);
  std::size_t offset = 0;
  for (std::size_t k = 0; k < pieces; ++k) {
    // The remainder is spread over the first pieces: 11 bytes in 3 pieces give base 3 and longer
    // 2, so the sizes are 4, 4 and 3.
    const std::size_t size = base + (k < longer ? 1 : 0);
    frames.push_back(values::Message{
        {"type", kChunkType},
        {"count", announced},
        {"num", static_cast<std::uint32_t>(startNum + k)},
        {"chunk", std::string(jsonText.substr(offset, size))},
    });
    offset += size;
  }
  return frames;
}

}  // namespace peer
