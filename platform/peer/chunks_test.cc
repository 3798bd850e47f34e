/*
 * Checks ChunkFrames by rebuilding each expected message from its number, joining the pieces back
 * into the text, and asking for zero pieces.
 */
#include "peer/chunks.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace peer {
namespace {

TEST(ChunkFramesTest, CutsTheTextIntoNumberedPieces) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t pieces;
    std::uint32_t startNum;
    std::optional<std::uint32_t> count;
    // The count each frame must carry: the number of pieces when `count` is not given, else
    // `count` itself.
    std::uint32_t announced;
  };
  const Case cases[] = {
      {"three pieces", R"({"type":10})", 3, 1, std::nullopt, 3},
      {"one piece", R"({"type":35})", 1, 1, std::nullopt, 1},
      {"more pieces than bytes", "{}", 3, 1, std::nullopt, 3},
      {"numbered from zero", R"({"type":10})", 3, 0, std::nullopt, 3},
      {"count other than the pieces", R"({"type":10})", 2, 1, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<values::Message> frames = ChunkFrames(c.text, c.pieces, c.startNum, c.count);
    ASSERT_EQ(frames.size(), c.pieces);
    std::string joined;
    for (std::size_t k = 0; k < frames.size(); ++k) {
      const std::string piece = values::ToText(values::Member(frames[k], "chunk"));
      const values::Message expected{
          {"type", kChunkType}, {"count", c.announced}, {"num", c.startNum + k}, {"chunk", piece}};
      EXPECT_EQ(frames[k], expected);
      // Together these bounds demand a nearly equal cut. For "{}" in 3 pieces they allow 0 or 1
      // byte each, so an empty last piece is accepted.
      EXPECT_LE(piece.size(), c.text.size() / c.pieces + 1);
      EXPECT_GE(piece.size(), c.text.size() / c.pieces);
      joined += piece;
    }
    EXPECT_EQ(joined, c.text);
  }
}

TEST(ChunkFramesTest, RefusesZeroPieces) {
  EXPECT_THROW(ChunkFrames("{}", 0), std::invalid_argument);
}

}  // namespace
}  // namespace peer
