// Which buffers clearing the records releases. A release the host does not own fails loudly: the
// buffers of the component below are not from the heap. A release it misses shows as a leak
// under the address sanitizer.
#include "adapter/variant_records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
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

// What a component may leave in a record: a number, and bytes in every part of it.
void LeaveBytes(Variant& record) {
  std::memset(&record, 0xA5, sizeof(Variant));
  record.type = component::kTypeInt32;
}

bool Zeroed(const Variant& record) {
  const Variant zero{};
  return std::memcmp(&record, &zero, sizeof(Variant)) == 0;
}

// Strict mode's records of call after call take one kept mapping: each call's parameters end at
// its guard and come zeroed whatever the call before left, a call larger than the mapping holds
// gets a larger one, and one smaller than the call before takes it again.
TEST(VariantRecordsTest, KeptMappingServesCallAfterCall) {
  KeptGuardedArea kept;
  const struct {
    std::size_t parameters;
    bool sameMapping;  // as the call before
  } calls[] = {{3, false}, {1, true}, {0, true}, {300, false}, {2, true}, {300, true}};
  const void* guard = nullptr;
  for (const auto& call : calls) {
    SCOPED_TRACE(call.parameters);
    VariantRecords records(call.parameters + 1, nullptr,
                           VariantRecords::GuardParameters{call.parameters, &kept});
    if (call.sameMapping) {
      EXPECT_EQ(records.Guard(), guard);
    }
    guard = records.Guard();
    // Without parameters the result ends there.
    const Variant* last = call.parameters == 0 ? &records[0] : &records[call.parameters - 1];
    EXPECT_EQ(static_cast<const void*>(last + 1), records.Guard());
    for (std::size_t i = 0; i <= call.parameters; ++i) {
      EXPECT_TRUE(Zeroed(records[i])) << i;
      LeaveBytes(records[i]);
    }
    ASSERT_TRUE(records.Fill(0, "text"));
  }
}

// Records made while others hold the kept mapping (a call inside a call) get a mapping of their
// own and leave the others alone; the kept one serves again once both have gone.
TEST(VariantRecordsTest, NestedRecordsGetAMappingOfTheirOwn) {
  KeptGuardedArea kept;
  const void* keptGuard = nullptr;
  {
    VariantRecords outer(3, nullptr, VariantRecords::GuardParameters{2, &kept});
    keptGuard = outer.Guard();
    ASSERT_TRUE(outer.Fill(0, "outer"));
    LeaveBytes(outer[1]);
    {
      VariantRecords inner(3, nullptr, VariantRecords::GuardParameters{2, &kept});
      EXPECT_NE(inner.Guard(), keptGuard);
      EXPECT_EQ(static_cast<const void*>(&inner[0] + 2), inner.Guard());
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(Zeroed(inner[i])) << i;
        LeaveBytes(inner[i]);
      }
    }
    EXPECT_EQ(outer[0].type, component::kTypeText);
    EXPECT_EQ(outer[1].type, component::kTypeInt32);
    EXPECT_TRUE(Zeroed(outer[2]));
  }
  VariantRecords next(2, nullptr, VariantRecords::GuardParameters{1, &kept});
  EXPECT_EQ(next.Guard(), keptGuard);
  EXPECT_TRUE(Zeroed(next[0]));
  EXPECT_TRUE(Zeroed(next[1]));
}

// The fault's address lies in the guard: the handler of the child says so by its exit status (a
// handler of its own, so that a sanitizer's report does not stand in for the fault).
const char* guardBegin = nullptr;
std::size_t guardSize = 0;

void ExitByFaultAddress(int, siginfo_t* information, void*) {
  const char* fault = static_cast<const char*>(information->si_addr);
  _exit(fault >= guardBegin && fault < guardBegin + guardSize ? 0 : 1);
}

// Also in a kept mapping that a larger call took before.
TEST(VariantRecordsDeathTest, ReadingBeyondTheGuardedParametersFaults) {
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept);
    EXPECT_EXIT(
        {
          KeptGuardedArea area;
          if (kept) {
            const VariantRecords larger(5, nullptr, VariantRecords::GuardParameters{4, &area});
          }
          VariantRecords records(2, nullptr,
                                 VariantRecords::GuardParameters{1, kept ? &area : nullptr});
          guardBegin = static_cast<const char*>(records.Guard());
          guardSize = records.GuardSize();
          struct sigaction action = {};
          action.sa_sigaction = ExitByFaultAddress;
          action.sa_flags = SA_SIGINFO;
          sigaction(SIGSEGV, &action, nullptr);
          const volatile Variant* beyond = &records[0] + 1;
          std::printf("%d\n", static_cast<int>(beyond->type));
          _exit(2);
        },
        testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace adapter
