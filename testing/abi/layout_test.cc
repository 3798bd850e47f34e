// Layouts of the records shared with components: each field written through the header's
// members must land at the byte offset the binary contract fixes, checked on the raw bytes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "component/host_services.h"
#include "component/variant.h"

namespace {

using component::PlatformDescription;
using component::Variant;

// Copies the record to raw bytes and rebuilds the field from them with memcpy, so the read needs
// no alignment and does not depend on how the header declares the members. The sum offset +
// sizeof(Field) must stay within the record.
template <typename Record, typename Field>
Field ReadAt(const Record& record, std::size_t offset) {
  static_assert(sizeof(Record) >= sizeof(Field), "");
  unsigned char bytes[sizeof(Record)];
  std::memcpy(bytes, &record, sizeof(Record));
  Field field;
  std::memcpy(&field, bytes + offset, sizeof(Field));
  return field;
}

TEST(LayoutTest, VariantSizeAndOffsets) {
  EXPECT_EQ(sizeof(Variant), 64u);
  EXPECT_EQ(alignof(Variant), 8u);
  EXPECT_EQ(offsetof(Variant, int32Value), 0u);
  EXPECT_EQ(offsetof(Variant, uint32Value), 0u);
  EXPECT_EQ(offsetof(Variant, doubleValue), 0u);
  EXPECT_EQ(offsetof(Variant, boolValue), 0u);
  EXPECT_EQ(offsetof(Variant, dateValue), 0u);
  EXPECT_EQ(offsetof(Variant, buffer), 0u);
  EXPECT_EQ(offsetof(Variant, reference), 0u);
  // The inner offset counts from the start of the buffer member, so the two add up: 0 + 8 = 8,
  // right behind the 8-byte pointer.
  EXPECT_EQ(offsetof(Variant, buffer) + offsetof(component::VariantBuffer, count), 8u);
  EXPECT_EQ(offsetof(Variant, type), 60u);
  EXPECT_EQ(sizeof(Variant::type), 2u);
  EXPECT_EQ(sizeof(Variant::buffer.count), 4u);
}

TEST(LayoutTest, VariantFieldsLandOnTheirBytes) {
  Variant v;
  std::memset(&v, 0, sizeof(v));
  // Set first and read again at the end, to show that no write to the members sharing offset 0
  // reaches bytes 60 and 61.
  v.type = 0xBEEF;
  EXPECT_EQ((ReadAt<Variant, std::uint16_t>(v, 60)), 0xBEEF);

  v.int32Value = -7;
  EXPECT_EQ((ReadAt<Variant, std::int32_t>(v, 0)), -7);
  v.doubleValue = 2.5;
  EXPECT_EQ((ReadAt<Variant, double>(v, 0)), 2.5);
  v.boolValue = 1;
  EXPECT_EQ((ReadAt<Variant, std::uint8_t>(v, 0)), 1);

  char16_t text[] = u"ab";
  v.buffer.text = text;
  // Four different bytes, so a shifted or narrower count could not read back as the same number.
  v.buffer.count = 0x01020304;
  EXPECT_EQ((ReadAt<Variant, char16_t*>(v, 0)), text);
  EXPECT_EQ((ReadAt<Variant, std::uint32_t>(v, 8)), 0x01020304u);
  EXPECT_EQ(static_cast<void*>(v.buffer.bytes), static_cast<void*>(text));

  Variant other;
  v.reference = &other;
  EXPECT_EQ((ReadAt<Variant, Variant*>(v, 0)), &other);
  EXPECT_EQ((ReadAt<Variant, std::uint16_t>(v, 60)), 0xBEEF);
}

TEST(LayoutTest, TmIsTheLinuxLayout) {
  std::tm t;
  std::memset(&t, 0, sizeof(t));
  // Consecutive numbers identify the nine int fields: the one at byte 4 * i must read i + 1, so
  // tm_year, the sixth, gives 6 at byte 20. The ints end at byte 36 and the 8-byte tm_gmtoff
  // aligns up to 40, which puts tm_zone at 48 and the size at 56.
  t.tm_sec = 1;
  t.tm_min = 2;
  t.tm_hour = 3;
  t.tm_mday = 4;
  t.tm_mon = 5;
  t.tm_year = 6;
  t.tm_wday = 7;
  t.tm_yday = 8;
  t.tm_isdst = 9;
  t.tm_gmtoff = 0x0102030405060708;
  const char zone[] = "UTC";
  t.tm_zone = zone;
  EXPECT_EQ(sizeof(std::tm), 56u);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((ReadAt<std::tm, std::int32_t>(t, 4 * i)), i + 1);
  }
  EXPECT_EQ((ReadAt<std::tm, std::int64_t>(t, 40)), 0x0102030405060708);
  EXPECT_EQ((ReadAt<std::tm, const char*>(t, 48)), zone);

  Variant v;
  std::memset(&v, 0, sizeof(v));
  v.dateValue = t;
  // The date starts at offset 0 of the Variant, so tm_year is still found at byte 20.
  EXPECT_EQ((ReadAt<Variant, std::int32_t>(v, 20)), 6);
}

TEST(LayoutTest, PlatformDescription) {
  // Two pointers and a 4-byte integer make 20 bytes, which the 8-byte alignment rounds up to 24.
  EXPECT_EQ(sizeof(PlatformDescription), 24u);
  EXPECT_EQ(offsetof(PlatformDescription, version), 0u);
  EXPECT_EQ(offsetof(PlatformDescription, detail), 8u);
  EXPECT_EQ(offsetof(PlatformDescription, applicationType), 16u);
  const char16_t version[] = u"8.3";
  const char16_t detail[] = u"";
  PlatformDescription d;
  std::memset(&d, 0, sizeof(d));
  d.version = version;
  d.detail = detail;
  d.applicationType = -3;
  EXPECT_EQ((ReadAt<PlatformDescription, const char16_t*>(d, 0)), version);
  EXPECT_EQ((ReadAt<PlatformDescription, const char16_t*>(d, 8)), detail);
  EXPECT_EQ((ReadAt<PlatformDescription, std::int32_t>(d, 16)), -3);
}

}  // namespace
