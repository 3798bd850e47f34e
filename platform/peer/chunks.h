// Chunk frames: a message cut into pieces of its JSON text, as a platform sends a long message.
#ifndef EXTRUN_PEER_CHUNKS_H_
#define EXTRUN_PEER_CHUNKS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "peer/protocol.h"
#include "values/message.h"

namespace peer {

// `pieces` messages {"type": 39, "count": count, "num": startNum + k, "chunk": piece k}: the
// text cut at byte positions into pieces of nearly equal size (the first ones one byte longer),
// so a piece may end inside a UTF-8 sequence. `count` defaults to `pieces`; a different value
// or start number builds the malformed sequences. Throws std::invalid_argument for 0 pieces.
std::vector<values::Message> ChunkFrames(std::string_view jsonText, std::size_t pieces,
                                         std::uint32_t startNum = 1,
                                         std::optional<std::uint32_t> count = std::nullopt);

}  // namespace peer

#endif  // EXTRUN_PEER_CHUNKS_H_
