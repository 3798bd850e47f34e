// ChunkSequence: the joining of a message that the platform cut into chunk frames (type 39).
// The sequence ends with the first frame whose "num" reaches the first frame's "count"; the
// "chunk" texts join in arrival order into the JSON text of the message.
#ifndef EXTRUN_TRANSPORT_CHUNK_SEQUENCE_H_
#define EXTRUN_TRANSPORT_CHUNK_SEQUENCE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "values/message.h"

namespace transport {

class ChunkSequence {
 public:
  // Begins with `first`, a chunk frame's message; `largestText` bounds the joined text. A frame
  // without "count", "num" or "chunk" throws values::conversion_error.
  ChunkSequence(const values::Message& first, std::size_t largestText);

  // Whether the last frame added ended the sequence.
  bool Complete() const { return count <= num; }

  // Adds the next frame's message. Null when it was taken; otherwise why the sequence cannot go
  // on, in words (a frame that is not a chunk, a text longer than the bound). A chunk frame
  // without "num" or "chunk" throws values::conversion_error.
  const char* Add(const values::Message& next);

  // The message the joined text holds; text that is not JSON throws values::conversion_error.
  values::Message Joined() const;

 private:
  std::uint32_t count;
  std::uint32_t num;
  std::string text;
  std::size_t largestText;
};

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_CHUNK_SEQUENCE_H_
