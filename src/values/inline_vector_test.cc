#include "values/inline_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace values {
namespace {

std::vector<int> Contents(const InlineVector<int, 4>& vector) {
  return std::vector<int>(vector.begin(), vector.end());
}

// Elements keep their values and order across the move to the heap and across moves of the
// vector itself, whether its elements are inline or on the heap.
TEST(InlineVectorTest, KeepsElementsInlineOnTheHeapAndThroughMoves) {
  for (int count : {0, 3, 4, 5, 100}) {
    SCOPED_TRACE(count);
    InlineVector<int, 4> vector;
    std::vector<int> expected;
    for (int i = 0; i < count; ++i) {
      vector.push_back(i * 7);
      expected.push_back(i * 7);
    }
    const int more[] = {-1, -2, -3};
    vector.append(more, 3);
    expected.insert(expected.end(), more, more + 3);
    ASSERT_EQ(Contents(vector), expected);

    InlineVector<int, 4> moved(std::move(vector));
    EXPECT_EQ(Contents(moved), expected);
    EXPECT_TRUE(vector.empty());
    vector.push_back(9);
    EXPECT_EQ(Contents(vector), std::vector<int>{9});

    InlineVector<int, 4> assigned;
    assigned.push_back(1);
    assigned = std::move(moved);
    EXPECT_EQ(Contents(assigned), expected);
  }
}

TEST(InlineVectorTest, ResizingZeroesOnlyNewElements) {
  InlineVector<std::uint64_t, 2> vector;
  vector.push_back(5);
  vector.resize_zeroed(6);
  EXPECT_EQ(vector.size(), 6u);
  EXPECT_EQ(vector[0], 5u);
  for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(vector[i], 0u);
  vector.resize_zeroed(1);
  EXPECT_EQ(vector.size(), 1u);
  EXPECT_EQ(vector[0], 5u);
}

}  // namespace
}  // namespace values
