/*
 * Checks the variant helpers against a host allocator simulated in memory: values are written into
 * records, read back, and compared down to type code, count and buffer. Each test gets a fixture
 * of its own, so the blocks found in `memory` come from that test alone. Ownership is judged by
 * the allocator's set of live blocks, which must hold a buffer after a setter and no longer after
 * ReleaseBuffer. Refusals are judged by outputs filled beforehand, which have to keep their
 * contents.
 */
#include "component/variant_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using component::Variant;

// The host's allocator as far as the helpers can tell: blocks of size + 2 zero bytes. It keeps
// the blocks it handed out, and can be told to have no memory.
class FakeMemory : public component::IMemoryManager {
 public:
  // Frees what a test left allocated; several tests never call ReleaseBuffer on the values they
  // fill.
  ~FakeMemory() override {
    for (void* block : blocks) std::free(block);
  }
  bool Allocate(void** block, unsigned long size) override {
    *block = nullptr;
    if (exhausted) return false;
    *block = std::calloc(1, size + 2);
    blocks.insert(*block);
    return true;
  }
  // Does not reset the caller's pointer, so a null pointer seen after ReleaseBuffer was put there
  // by the helper.
  void Deallocate(void** block) override {
    blocks.erase(*block);
    std::free(*block);
  }

  bool exhausted = false;
  std::set<void*> blocks;
};

Variant Zeroed() {
  // memset clears the whole record, reserved bytes and the unused part of the value included, so
  // no test depends on leftover stack contents.
  Variant value;
  std::memset(&value, 0, sizeof value);
  return value;
}

class VariantHelpersTest : public testing::Test {
 protected:
  FakeMemory memory;
};

TEST_F(VariantHelpersTest, TextsGoIntoTerminatedBlocksOfTheAllocator) {
  Variant value = Zeroed();
  ASSERT_TRUE(component::SetText(&memory, &value, u"Grüß"));
  EXPECT_EQ(value.type, component::kTypeText);
  // Four UTF-16 units, though the UTF-8 form below takes six bytes: ü is C3 BC and ß is C3 9F.
  EXPECT_EQ(value.buffer.count, 4u);
  EXPECT_EQ(memory.blocks.count(value.buffer.pointer), 1u);
  // Unit 4 lies just past `count`. For a request of 4 * 2 = 8 bytes FakeMemory hands out 10, and
  // the two spare zero bytes are the terminator.
  EXPECT_EQ(value.buffer.text[4], 0);
  std::u16string text;
  EXPECT_TRUE(component::GetText(value, &text));
  EXPECT_EQ(text, u"Grüß");
  std::string utf8;
  EXPECT_TRUE(component::GetTextUtf8(value, &utf8));
  EXPECT_EQ(utf8, "Gr\xC3\xBC\xC3\x9F");

  component::ReleaseBuffer(&memory, &value);
  EXPECT_TRUE(memory.blocks.empty());
  EXPECT_TRUE(component::IsEmpty(value));
  EXPECT_EQ(value.buffer.pointer, nullptr);
}

TEST_F(VariantHelpersTest, EmptyValuesGetNoBuffer) {
  Variant text = Zeroed();
  ASSERT_TRUE(component::SetTextUtf8(&memory, &text, ""));
  Variant bytes = Zeroed();
  ASSERT_TRUE(component::SetBinary(&memory, &bytes, std::vector<std::uint8_t>()));
  for (const Variant& value : {text, bytes}) {
    EXPECT_EQ(value.buffer.pointer, nullptr);
    EXPECT_EQ(value.buffer.count, 0u);
  }
  EXPECT_EQ(text.type, component::kTypeText);
  EXPECT_EQ(bytes.type, component::kTypeBinary);
  EXPECT_TRUE(memory.blocks.empty());
}

TEST_F(VariantHelpersTest, BinaryDataRoundTrips) {
  // The zero byte in the middle would cut the data short if any step measured it as a C string.
  const std::vector<std::uint8_t> data = {0xDE, 0xAD, 0x00, 0xEF};
  Variant value = Zeroed();
  ASSERT_TRUE(component::SetBinary(&memory, &value, data));
  EXPECT_EQ(value.buffer.count, 4u);
  EXPECT_EQ(memory.blocks.count(value.buffer.pointer), 1u);
  std::vector<std::uint8_t> read;
  EXPECT_TRUE(component::GetBinary(value, &read));
  EXPECT_EQ(read, data);
}

TEST_F(VariantHelpersTest, WithoutMemoryTheRecordIsUnchanged) {
  memory.exhausted = true;
  Variant value = Zeroed();
  // A known value first, so that a setter which clears the record before asking for memory is
  // caught by the last two checks.
  component::SetInt32(&value, 7);
  EXPECT_FALSE(component::SetText(&memory, &value, u"x"));
  EXPECT_FALSE(component::SetBinary(&memory, &value, "ab", 2));
  char16_t* name = nullptr;
  EXPECT_FALSE(component::NewHostText(&memory, u"Sample", &name));
  EXPECT_EQ(name, nullptr);
  EXPECT_FALSE(component::SetText(nullptr, &value, u"x"));
  EXPECT_EQ(value.type, component::kTypeInt32);
  EXPECT_EQ(value.int32Value, 7);
}

TEST_F(VariantHelpersTest, NewHostTextIsATerminatedCopy) {
  char16_t* name = nullptr;
  ASSERT_TRUE(component::NewHostText(&memory, u"Sample", &name));
  EXPECT_EQ(std::u16string(name), u"Sample");
  EXPECT_EQ(memory.blocks.count(name), 1u);
}

TEST_F(VariantHelpersTest, NumbersAndFlagsByType) {
  Variant value = Zeroed();
  component::SetBool(&value, true);
  bool flag = false;
  EXPECT_TRUE(component::GetBool(value, &flag));
  EXPECT_TRUE(flag);
  EXPECT_EQ(value.boolValue, 1);

  component::SetUInt32(&value, 4294967295u);
  EXPECT_EQ(value.type, component::kTypeUInt32);
  long long number = 0;
  EXPECT_TRUE(component::GetInteger(value, &number));
  EXPECT_EQ(number, 4294967295LL);

  component::SetDouble(&value, 2.5);
  double real = 0;
  EXPECT_TRUE(component::GetDouble(value, &real));
  EXPECT_EQ(real, 2.5);
  component::SetInt32(&value, -3);
  EXPECT_TRUE(component::GetDouble(value, &real));
  EXPECT_EQ(real, -3.0);

  component::SetNull(&value);
  EXPECT_EQ(value.type, component::kTypeNull);
  component::SetEmpty(&value);
  EXPECT_TRUE(component::IsEmpty(value));
}

TEST_F(VariantHelpersTest, IntegersFromEveryKind) {
  struct Case {
    const char* name;
    std::uint16_t type;
    double doubleValue;
    std::int32_t int32Value;
    bool isInteger;
    long long integer;
    bool fitsInt32;
  };
  // int32Value also supplies the bits of the unsigned and boolean cases: -1 is 0xFFFFFFFF, which
  // read as uint32 is 4294967295. 1e12 fits a long long but exceeds the int32 maximum of
  // 2147483647. 2^63 is one more than the largest long long, so it has to be refused before a
  // cast, whose result would be undefined.
  const Case kCases[] = {
      {"int32", component::kTypeInt32, 0, -5, true, -5, true},
      {"int32, second code", component::kTypeInt32Alt, 0, 12, true, 12, true},
      {"uint32 above the int32 range", component::kTypeUInt32, 0, -1, true, 4294967295LL, false},
      {"whole double", component::kTypeDouble, 3.0, 0, true, 3, true},
      {"large whole double", component::kTypeDoubleAlt, 1e12, 0, true, 1000000000000LL, false},
      {"double with a fraction", component::kTypeDouble, 3.5, 0, false, 0, false},
      {"double 2^63", component::kTypeDouble, 9223372036854775808.0, 0, false, 0, false},
      {"NaN", component::kTypeDouble, std::nan(""), 0, false, 0, false},
      {"boolean", component::kTypeBool, 0, 1, false, 0, false},
      {"empty", component::kTypeEmpty, 0, 0, false, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Variant value = Zeroed();
    value.type = c.type;
    if (c.type == component::kTypeDouble || c.type == component::kTypeDoubleAlt) {
      value.doubleValue = c.doubleValue;
    } else {
      value.int32Value = c.int32Value;
    }
    // 99 is no expected result in the table, so finding it afterwards proves that a refused read
    // wrote nothing.
    long long integer = 99;
    EXPECT_EQ(component::GetInteger(value, &integer), c.isInteger);
    EXPECT_EQ(integer, c.isInteger ? c.integer : 99);
    std::int32_t small = 99;
    EXPECT_EQ(component::GetInt32(value, &small), c.fitsInt32);
    EXPECT_EQ(small, c.fitsInt32 ? c.integer : 99);
  }
}

TEST_F(VariantHelpersTest, DatesKeepTheDateAndTimeOfDayOnly) {
  std::tm date;
  std::memset(&date, 0, sizeof date);
  date.tm_year = 124;
  date.tm_mon = 0;
  date.tm_mday = 31;
  date.tm_hour = 10;
  date.tm_min = 30;
  date.tm_sec = 5;
  // Fields outside date and time of day get non-zero values, so that the zeros checked below show
  // SetDate dropping them.
  date.tm_wday = 3;
  date.tm_isdst = 1;
  Variant value = Zeroed();
  component::SetDate(&value, date);
  EXPECT_EQ(value.type, component::kTypeDate);
  EXPECT_EQ(value.dateValue.tm_wday, 0);
  EXPECT_EQ(value.dateValue.tm_isdst, 0);
  std::tm read;
  // Fills the output with 0xFF bytes, so tm_yday and tm_zone read as 0 and null only if GetDate
  // writes them as well.
  std::memset(&read, 0xFF, sizeof read);
  ASSERT_TRUE(component::GetDate(value, &read));
  EXPECT_EQ(read.tm_year, 124);
  EXPECT_EQ(read.tm_mday, 31);
  EXPECT_EQ(read.tm_sec, 5);
  EXPECT_EQ(read.tm_yday, 0);
  EXPECT_EQ(read.tm_zone, nullptr);
}

// A getter for one kind leaves its output alone for a record of another kind.
TEST_F(VariantHelpersTest, GettersRefuseOtherKinds) {
  Variant value = Zeroed();
  component::SetInt32(&value, 1);
  std::u16string text = u"kept";
  std::string utf8 = "kept";
  std::vector<std::uint8_t> bytes = {1};
  bool flag = true;
  std::tm date;
  std::memset(&date, 0, sizeof date);
  date.tm_mday = 9;
  EXPECT_FALSE(component::GetText(value, &text));
  EXPECT_FALSE(component::GetTextUtf8(value, &utf8));
  EXPECT_FALSE(component::GetBinary(value, &bytes));
  EXPECT_FALSE(component::GetBool(value, &flag));
  EXPECT_FALSE(component::GetDate(value, &date));
  // GetDouble accepts an int32 record, so a text record is needed to see it refuse.
  ASSERT_TRUE(component::SetText(&memory, &value, u"x"));
  double real = 4;
  EXPECT_FALSE(component::GetDouble(value, &real));
  EXPECT_EQ(text, u"kept");
  EXPECT_EQ(utf8, "kept");
  EXPECT_EQ(bytes, std::vector<std::uint8_t>{1});
  EXPECT_TRUE(flag);
  EXPECT_EQ(date.tm_mday, 9);
  EXPECT_EQ(real, 4);
}

// Texts the host hands over are exact: zero units inside count, a count of 0 is empty.
TEST_F(VariantHelpersTest, TextsAreReadByTheirCount) {
  // On the stack and without a terminator: 'c' lies beyond the count of 3 and must not show up in
  // the result.
  char16_t units[] = {u'a', 0, u'b', u'c'};
  Variant value = Zeroed();
  value.type = component::kTypeText;
  value.buffer.text = units;
  value.buffer.count = 3;
  std::u16string text;
  ASSERT_TRUE(component::GetText(value, &text));
  EXPECT_EQ(text, std::u16string(u"a\0b", 3));
  // The pointer stays set; only the count says empty, and the text read before has to be replaced.
  value.buffer.count = 0;
  ASSERT_TRUE(component::GetText(value, &text));
  EXPECT_EQ(text, u"");
}

}  // namespace
