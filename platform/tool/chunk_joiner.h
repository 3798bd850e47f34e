// Joins the pieces of a chunk sequence (type 39) back into the text of the message they carry,
// as the captured frames of one channel come in.
#ifndef EXTRUN_TOOL_CHUNK_JOINER_H_
#define EXTRUN_TOOL_CHUNK_JOINER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "values/message.h"

namespace tool {

// The first piece gives the sequence's "count"; each piece's "chunk" text is added in turn, and
// the piece whose "num" reaches the count is the last.
class ChunkJoiner {
 public:
  // Adds `piece`: the joined text once it is the last piece (the joiner is then empty again),
  // nullopt while more are to come. Throws what values' conversions throw for a piece without a
  // count (the first), a num or a chunk text; the sequence is then dropped.
  std::optional<std::string> Add(const values::Message& piece);
  // Whether a sequence has begun and not ended.
  bool Open() const { return count_.has_value(); }
  void Drop();

 private:
  std::optional<std::uint32_t> count_;
  std::string text_;
};

}  // namespace tool

#endif  // EXTRUN_TOOL_CHUNK_JOINER_H_
