#include "tool/chunk_joiner.h"

#include <exception>
#include <utility>

namespace tool {

std::optional<std::string> ChunkJoiner::Add(const values::Message& piece) {
  std::uint32_t num = 0;
  try {
    if (!count_) count_ = values::ToUInt32(values::Member(piece, "count"));
    num = values::ToUInt32(values::Member(piece, "num"));
    text_ += values::ToText(values::Member(piece, "chunk"));
  } catch (const std::exception&) {
    Drop();
    throw;
  }
  if (num < *count_) return std::nullopt;
  std::string text = std::move(text_);
  Drop();
  return text;
}

void ChunkJoiner::Drop() {
  count_.reset();
  text_.clear();
}

}  // namespace tool
