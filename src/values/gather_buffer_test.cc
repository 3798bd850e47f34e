#include "values/gather_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace values {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What ForEachPiece hands out: the pieces joined, and how many there were.
struct Gathered {
  Bytes joined;
  std::size_t pieces = 0;
};

Gathered Gather(const GatherBuffer& buffer) {
  Gathered gathered;
  buffer.ForEachPiece([&](const std::uint8_t* data, std::size_t size) {
    EXPECT_GT(size, 0u);
    gathered.joined.insert(gathered.joined.end(), data, data + size);
    ++gathered.pieces;
  });
  return gathered;
}

// Small runs and large pieces in any order come out in that order, the large ones from where
// they are, also after the buffer is appended to another; the other is left empty.
TEST(GatherBufferTest, KeepsOrderAndLeavesLargePiecesInPlace) {
  const Bytes a(GatherBuffer::kExternalSize, 0xAA);
  const Bytes b(GatherBuffer::kExternalSize + 1, 0xBB);
  const Bytes small(300, 0x11);  // beyond the inline bytes
  const std::uint8_t one[] = {1, 2, 3};

  struct Case {
    const char* name;
    std::vector<const Bytes*> parts;  // nullptr stands for `one`
  };
  const Bytes* const kOne = nullptr;
  const std::vector<Case> cases = {
      {"small only", {kOne, &small, kOne}},
      {"large first", {&a, kOne}},
      {"large last", {kOne, &a}},
      {"two large side by side", {kOne, &a, &b, kOne}},
      {"large between runs", {&small, &a, kOne, &b, &small}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GatherBuffer buffer;
    Bytes expected;
    std::size_t largeCount = 0;
    for (const Bytes* part : c.parts) {
      const std::uint8_t* data = part == nullptr ? one : part->data();
      const std::size_t size = part == nullptr ? sizeof one : part->size();
      buffer.AppendInPlace(data, size);
      expected.insert(expected.end(), data, data + size);
      if (part == &a || part == &b) ++largeCount;
    }
    ASSERT_EQ(buffer.Size(), expected.size());
    Gathered gathered = Gather(buffer);
    EXPECT_EQ(gathered.joined, expected);
    EXPECT_LE(gathered.pieces, buffer.MostPieces());

    GatherBuffer outer;
    outer.Push(0x7F);
    outer.Append(std::move(buffer));
    outer.Push(0x80);
    EXPECT_EQ(buffer.Size(), 0u);
    Bytes wrapped(expected.size() + 2);
    wrapped.front() = 0x7F;
    std::copy(expected.begin(), expected.end(), wrapped.begin() + 1);
    wrapped.back() = 0x80;
    ASSERT_EQ(outer.Size(), wrapped.size());
    gathered = Gather(outer);
    EXPECT_EQ(gathered.joined, wrapped);
    std::size_t inPlace = 0;
    outer.ForEachPiece([&](const std::uint8_t* data, std::size_t) {
      if (data == a.data() || data == b.data()) ++inPlace;
    });
    EXPECT_EQ(inPlace, largeCount);
  }
}

// Heads in their shortest form at every width, as RFC 8949 writes them.
TEST(GatherBufferTest, WritesHeadsInTheirShortestForm) {
  const std::vector<std::pair<std::uint64_t, Bytes>> cases = {
      {0, {0x60}},
      {23, {0x77}},
      {24, {0x78, 0x18}},
      {255, {0x78, 0xFF}},
      {256, {0x79, 0x01, 0x00}},
      {65535, {0x79, 0xFF, 0xFF}},
      {65536, {0x7A, 0x00, 0x01, 0x00, 0x00}},
      {0xFFFFFFFF, {0x7A, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x100000000, {0x7B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& [argument, expected] : cases) {
    SCOPED_TRACE(argument);
    GatherBuffer buffer;
    buffer.Head(3, argument);
    EXPECT_EQ(Bytes(buffer.Bytes(), buffer.Bytes() + buffer.Size()), expected);
  }
}

// Reserve and Commit append exactly what was written, also when the room needs the heap.
TEST(GatherBufferTest, CommitsWhatWasWrittenInTheReservedRoom) {
  GatherBuffer buffer;
  buffer.Push(9);
  std::uint8_t* at = buffer.Reserve(1000);
  for (int i = 0; i < 500; ++i) *at++ = static_cast<std::uint8_t>(i);
  buffer.Commit(at);
  buffer.Push(10);
  ASSERT_EQ(buffer.Size(), 502u);
  EXPECT_EQ(buffer.Bytes()[0], 9);
  EXPECT_EQ(buffer.Bytes()[500], static_cast<std::uint8_t>(499));
  EXPECT_EQ(buffer.Bytes()[501], 10);
}

}  // namespace
}  // namespace values
