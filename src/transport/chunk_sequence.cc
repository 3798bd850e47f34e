/*
 * Seeds the count and text from the first frame, lets Add append each later piece, and parses only
 * in Joined, since a single piece need not be valid JSON.
 */
#include "transport/chunk_sequence.h"

#include <algorithm>

#include "transport/message_types.h"

namespace transport {

ChunkSequence::ChunkSequence(const values::Message& first, std::size_t largestText)
    : count(values::ToUInt32(values::Member(first, "count"))),
      num(values::ToUInt32(values::Member(first, "num"))),
      text(values::ToText(values::Member(first, "chunk"))),
      largestText(largestText) {}

const char* ChunkSequence::Add(const values::Message& next) {
  if (MessageType(next) != kChunkType) return "Invalid action read.";
  num = values::ToUInt32(values::Member(next, "num"));
  const std::string piece = values::ToText(values::Member(next, "chunk"));
  // A sequence that never ends must not hold memory without limit.
  if (piece.size() > largestText - std::min(text.size(), largestText)) {
    // The min stops the unsigned subtraction wrapping when the first chunk alone exceeds the
    // bound: bound 10, text 12 leaves room 0.
    return "Chunk sequence longer than the largest frame.";
  }
  text += piece;
  return nullptr;
}

values::Message ChunkSequence::Joined() const { return values::ParseJsonText(text); }

}  // namespace transport
