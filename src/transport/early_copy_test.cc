#include "transport/early_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "values/buffer_pool.h"
#include "values/cbor_codec.h"
#include "values/message.h"

namespace transport {
namespace {

using values::BufferPool;
using values::Bytes;
using values::Message;

constexpr std::size_t kSize = BufferPool::kLargeSize + 1000;

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// A plain call of one text and one large binary object, and where the binary's bytes begin.
struct Body {
  Bytes pattern = Pattern(kSize);
  Bytes bytes = values::EncodeCbor(Message{
      {"type", 2}, {"metNumber", 1}, {"params", {"x", {{"binary", values::ByteString(pattern)}}}}});
  std::size_t offset = static_cast<std::size_t>(
      std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) - bytes.begin());
};

class EarlyCopyTest : public ::testing::Test {
 protected:
  void SetUp() override { BufferPool::Process().Clear(); }
  void TearDown() override { BufferPool::Process().Clear(); }
  // Gives the pool a block that a record of kSize bytes can take.
  static void KeepBlock() { BufferPool::Free(BufferPool::Process().AllocateHeap(kSize)); }
};

TEST_F(EarlyCopyTest, CopiesTheBytesAsTheyArriveIntoAKeptBlock) {
  KeepBlock();
  const Body body;
  EarlyCopy early;
  // Pieces of every kind: one that ends inside the head, one inside the bytes, the rest.
  for (const std::size_t received :
       {body.offset - 1, body.offset + 10, body.bytes.size() / 2, body.bytes.size()}) {
    EXPECT_EQ(early.Take(body.offset, kSize), nullptr) << "handed over before it was whole";
    early.Arrived(body.bytes.data(), received, body.bytes.size());
  }
  EXPECT_EQ(early.Take(body.offset + 1, kSize), nullptr);
  EXPECT_EQ(early.Take(body.offset, kSize - 1), nullptr);
  std::uint8_t* const block = early.Take(body.offset, kSize);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, body.bytes.data() + body.offset, kSize), 0);
  EXPECT_EQ(early.Take(body.offset, kSize), nullptr) << "handed over twice";
  BufferPool::Free(block);
}

TEST_F(EarlyCopyTest, MakesNoCopyWithoutAKeptBlockOrForAByteStringBeyondTheBody) {
  const Body body;
  {
    // Nothing kept: memory is not taken on the strength of a length the peer announced.
    EarlyCopy early;
    early.Arrived(body.bytes.data(), body.bytes.size(), body.bytes.size());
    EXPECT_EQ(early.Take(body.offset, kSize), nullptr);
    EXPECT_EQ(BufferPool::Process().KeptBytes(), 0u);
  }
  KeepBlock();
  const std::size_t kept = BufferPool::Process().KeptBytes();
  {
    // A frame shorter than its byte string says: the head is a lie, and nothing is copied.
    EarlyCopy early;
    const std::size_t shorter = body.offset + kSize - 1;
    early.Arrived(body.bytes.data(), shorter, shorter);
    EXPECT_EQ(early.Take(body.offset, kSize), nullptr);
    EXPECT_EQ(BufferPool::Process().KeptBytes(), kept);
  }
  {
    // A block not handed over goes back to the pool with the frame.
    EarlyCopy early;
    early.Arrived(body.bytes.data(), body.bytes.size(), body.bytes.size());
    EXPECT_EQ(BufferPool::Process().KeptBytes(), 0u);
  }
  EXPECT_EQ(BufferPool::Process().KeptBytes(), kept);
}

}  // namespace
}  // namespace transport
