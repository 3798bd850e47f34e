/*
 * Checks the CBOR head functions against literal bytes. One table drives the first test: each row
 * is written, then its major type, width and argument are read back from the written bytes. The
 * second test pins the one-byte constants, which come from CborInitial alone.
 */
#include "values/cbor_head.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace values {
namespace {

struct HeadCase {
  const char* name;
  std::uint8_t major;
  std::uint64_t argument;
  std::vector<std::uint8_t> bytes;
};

// Each head in the fewest bytes that hold its argument, read back to the same argument; the
// shortest-form check takes it, and refuses the argument carried one width wider.
TEST(CborHeadTest, HeadsAreWrittenShortestAndReadBack) {
  // Neighbouring rows sit on both sides of each change of width, where an off-by-one would show.
  const std::vector<HeadCase> cases = {
      {"zero", kCborUnsigned, 0, {0x00}},
      {"23 in the first byte", kCborUnsigned, 23, {0x17}},
      {"24 in one byte", kCborNegative, 24, {0x38, 0x18}},
      {"255 in one byte", kCborBytes, 255, {0x58, 0xFF}},
      {"256 in two bytes", kCborText, 256, {0x79, 0x01, 0x00}},
      {"65535 in two bytes", kCborArray, 65535, {0x99, 0xFF, 0xFF}},
      {"65536 in four bytes", kCborMap, 65536, {0xBA, 0x00, 0x01, 0x00, 0x00}},
      {"2^32 - 1 in four bytes", kCborTag, 0xFFFFFFFF, {0xDA, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"2^32 in eight bytes",
       kCborUnsigned,
       0x100000000,
       {0x1B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {"the largest",
       kCborUnsigned,
       UINT64_MAX,
       {0x1B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const HeadCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::uint8_t head[kMostCborHeadSize] = {};
    std::uint8_t* end = PutCborHead(head, row.major, row.argument);
    EXPECT_EQ(std::vector<std::uint8_t>(head, end), row.bytes);
    EXPECT_EQ(head[0] >> 5, row.major);
    const auto info = static_cast<std::uint8_t>(head[0] & 0x1F);
    // Arguments up to 23 sit in the first byte itself, and CborArgumentWidth would shift by a
    // negative count for them.
    if (info < kCborArgumentFollows) continue;
    const std::size_t width = CborArgumentWidth(info);
    ASSERT_EQ(width + 1, row.bytes.size());
    EXPECT_EQ(LoadCborArgument(head + 1, width), row.argument);
    EXPECT_TRUE(ShortestCborArgument(row.argument, width));
    // Eight bytes is the widest form, so nothing wider can be tried. For 24 the doubled width is
    // 2, which needs at least 256.
    if (width < 8) {
      EXPECT_FALSE(ShortestCborArgument(row.argument, width * 2));
    }
  }
}

TEST(CborHeadTest, OneByteItems) {
  // Major type 7 gives 0xE0, and 20 in the low bits makes 0xF4.
  EXPECT_EQ(kCborFalse, 0xF4);
  EXPECT_EQ(kCborTrue, 0xF5);
  EXPECT_EQ(kCborNull, 0xF6);
  EXPECT_EQ(kCborEmptyMap, 0xA0);
  EXPECT_EQ(CborInitial(kCborMap, 3), 0xA3);
}

}  // namespace
}  // namespace values
