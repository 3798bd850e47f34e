// Which buffers clearing the records releases. A release the host does not own fails loudly: the
// buffers of the component below are not from the heap. A release it misses shows as a leak
// under the address sanitizer.
#include "adapter/variant_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "values/message.h"

namespace adapter {
namespace {

using component::Variant;

char16_t componentText[] = u"abc";

TEST(VariantRecordsTest, MadeZeroed) {
  VariantRecords records(3);
  ASSERT_EQ(records.Size(), 3u);
  const Variant zero{};
  for (std::size_t i = 0; i < records.Size(); ++i) {
    EXPECT_EQ(std::memcmp(&records[i], &zero, sizeof(Variant)), 0);
  }
  EXPECT_EQ(VariantRecords(0).Data(), nullptr);
}

TEST(VariantRecordsTest, HostEmptyTextsAreReleasedComponentOnesAreNot) {
  VariantRecords records(5);
  ASSERT_TRUE(records.Fill(0, ""));
  ASSERT_TRUE(records.Fill(1, values::ByteString({})));
  ASSERT_TRUE(records.Fill(2, "kept"));
  EXPECT_EQ(records[0].type, component::kTypeText);
  EXPECT_EQ(records[0].buffer.count, 0u);
  EXPECT_NE(records[0].buffer.pointer, nullptr);

  // The component replaced the host's text with a zero-count text of its own, and released the
  // host's buffer as it may.
  std::free(records[2].buffer.pointer);
  records[2].buffer.text = componentText;
  records[2].buffer.count = 0;
  // A zero-count pointer the component set in a record the host did not fill.
  records[3].type = component::kTypeText;
  records[3].buffer.text = componentText;
  // A buffer with a count is released, whoever set it.
  records[4].type = component::kTypeBinary;
  records[4].buffer.pointer = std::malloc(4);
  records[4].buffer.count = 4;
}

TEST(VariantRecordsTest, HostBufferTurnedIntoANumberIsTheComponents) {
  VariantRecords records(1);
  ASSERT_TRUE(records.Fill(0, ""));
  void* hostBuffer = records[0].buffer.pointer;
  // The component released it and wrote a number in its place.
  std::free(hostBuffer);
  records[0].type = component::kTypeInt32;
  records[0].int32Value = 1;
}

// Strict mode's records of a call: the parameters end at the guard page, the result lies
// before them, and both are made zeroed and cleared as usual.
TEST(VariantRecordsTest, GuardedParametersEndAtTheGuardPage) {
  for (std::size_t parameters : {1u, 3u}) {
    SCOPED_TRACE(parameters);
    VariantRecords records(parameters + 1, nullptr, VariantRecords::GuardParameters{parameters});
    ASSERT_EQ(records.Size(), parameters + 1);
    ASSERT_NE(records.Guard(), nullptr);
    EXPECT_GT(records.GuardSize(), 0u);
    const Variant zero{};
    for (std::size_t i = 0; i <= parameters; ++i) {
      EXPECT_EQ(std::memcmp(&records[i], &zero, sizeof(Variant)), 0);
      ASSERT_TRUE(records.Fill(i, "text " + std::to_string(i)));
    }
    EXPECT_EQ(static_cast<const void*>(&records[0] + parameters), records.Guard());
    EXPECT_LT(static_cast<const void*>(&records[parameters]),
              static_cast<const void*>(&records[0]));
  }
}

TEST(VariantRecordsDeathTest, ReadingBeyondTheGuardedParametersFaults) {
  EXPECT_DEATH(
      {
        VariantRecords records(2, nullptr, VariantRecords::GuardParameters{1});
        const volatile Variant* beyond = &records[0] + 1;
        std::printf("%d\n", static_cast<int>(beyond->type));
      },
      "");
}

}  // namespace
}  // namespace adapter
