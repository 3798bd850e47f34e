// Variant: the 64-byte value record that travels between the host and a component.
//
// Every property value, method parameter, method result and stored value crosses the boundary
// in one Variant. The record is a plain C layout (64 bytes, aligned to 8, little-endian 64-bit
// Linux): a 56-byte value area at offset 0, selected by the 16-bit type code at offset 60.
//
// Contract for component authors:
//  - The host zeroes all 64 bytes before it hands a record to a component; a zeroed record is
//    the empty value (kTypeEmpty). Set `type` and the matching member of the value area.
//  - Types kTypeNarrowText, kTypeText and kTypeBinary point to a buffer through `buffer`; its
//    `count` is the number of bytes (narrow text, binary) or UTF-16 code units (text, without
//    the terminating zero unit).
//  - A buffer you put into a record you return (a property value, a function result, a
//    parameter default, a changed parameter) must be a block from IMemoryManager::Allocate,
//    and a narrow text must end with its zero byte inside that block. The host releases it
//    after reading it, but only when `count` is not 0.
//  - A buffer the host put into a record it prepared (a written property value, a parameter)
//    belongs to the host and is valid only during the call. If you replace it, releasing the
//    replaced buffer becomes your job (IMemoryManager::Deallocate); after the call the host
//    releases whatever the record then holds, so take the new buffer from Allocate.
//  - A buffer the host puts into one of your records (the value of IAddInDefBase::ReadValue)
//    is yours to release, with IMemoryManager::Deallocate.
//  - A method reads only the parameters it declared (CountParams).
//
// Compiles as C++11 or later and needs no other header of the host.
#ifndef EXTRUN_COMPONENT_VARIANT_H_
#define EXTRUN_COMPONENT_VARIANT_H_

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace component {

// Type codes, the value of Variant::type. The host passes no value of any other code (nor of
// kTypeReference) on to the platform; inside a parameter list such a value becomes null.
const std::uint16_t kTypeEmpty = 0;       // no value; the platform sees an empty object
const std::uint16_t kTypeNull = 1;        // null
const std::uint16_t kTypeInt32 = 3;       // int32Value
const std::uint16_t kTypeDoubleAlt = 4;   // doubleValue; read exactly like kTypeDouble
const std::uint16_t kTypeDouble = 5;      // doubleValue
const std::uint16_t kTypeDate = 7;        // dateValue; only the date and time-of-day fields count
const std::uint16_t kTypeNarrowText = 8;  // buffer.narrowText, ending in a zero byte
const std::uint16_t kTypeBool = 11;       // boolValue: 0 is false, any other byte true
const std::uint16_t kTypeReference = 12;  // reference to another record; never converted
const std::uint16_t kTypeUInt32 = 16;     // uint32Value
const std::uint16_t kTypeInt32Alt = 19;   // int32Value; converted like kTypeInt32
const std::uint16_t kTypeUInt32Alt = 20;  // uint32Value; converted like kTypeUInt32
const std::uint16_t kTypeText = 22;       // buffer.text, UTF-16, buffer.count code units
const std::uint16_t kTypeBinary = 23;     // buffer.bytes, buffer.count bytes

// A pointer to a buffer with its length, at offsets 0 and 8 of the value area.
//
// The host reads kTypeNarrowText up to its first zero byte whatever `count` says; it reads
// exactly `count` units of kTypeText (a zero or negative count is the empty text) and exactly
// `count` bytes of kTypeBinary. A null pointer is taken for an empty text or binary value.
// Texts the host creates carry a terminating zero unit beyond `count`.
struct VariantBuffer {
  union {
    char* narrowText;
    char16_t* text;
    std::uint8_t* bytes;
    void* pointer;
  };
  std::uint32_t count;
};

struct Variant {
  union {
    std::int32_t int32Value;
    std::uint32_t uint32Value;
    double doubleValue;
    // A byte rather than bool: a component may store any non-zero byte for true.
    std::uint8_t boolValue;
    // tm_year is years since 1900 and tm_mon is 0 to 11; the host ignores tm_wday, tm_yday,
    // tm_isdst, tm_gmtoff and tm_zone and sets them to 0 in the dates it creates.
    std::tm dateValue;
    VariantBuffer buffer;
    // The host does not convert references; it only clears the record referred to.
    Variant* reference;
    std::uint8_t valueBytes[56];
  };
  std::uint8_t reserved[4];
  std::uint16_t type;
  std::uint16_t reservedTail;
};

// The layout is a binary contract; these fail the build of anything that would break it.
static_assert(sizeof(void*) == 8 && sizeof(long) == 8, "a 64-bit (LP64) target is required");
static_assert(sizeof(char16_t) == 2, "UTF-16 code units are 2 bytes");
static_assert(sizeof(double) == 8, "doubles are 64-bit IEEE numbers");

// struct tm as the 64-bit Linux C library lays it out: nine 32-bit fields, padding, then the
// 64-bit tm_gmtoff and the tm_zone pointer.
static_assert(sizeof(std::tm) == 56, "struct tm must be 56 bytes");
static_assert(offsetof(std::tm, tm_sec) == 0, "struct tm layout");
static_assert(offsetof(std::tm, tm_min) == 4, "struct tm layout");
static_assert(offsetof(std::tm, tm_hour) == 8, "struct tm layout");
static_assert(offsetof(std::tm, tm_mday) == 12, "struct tm layout");
static_assert(offsetof(std::tm, tm_mon) == 16, "struct tm layout");
static_assert(offsetof(std::tm, tm_year) == 20, "struct tm layout");
static_assert(offsetof(std::tm, tm_wday) == 24, "struct tm layout");
static_assert(offsetof(std::tm, tm_yday) == 28, "struct tm layout");
static_assert(offsetof(std::tm, tm_isdst) == 32, "struct tm layout");
static_assert(offsetof(std::tm, tm_gmtoff) == 40, "struct tm layout");
static_assert(offsetof(std::tm, tm_zone) == 48, "struct tm layout");

static_assert(offsetof(VariantBuffer, pointer) == 0, "buffer pointer at offset 0");
static_assert(offsetof(VariantBuffer, count) == 8, "buffer count at offset 8");
static_assert(sizeof(VariantBuffer) == 16, "VariantBuffer is 16 bytes");

static_assert(sizeof(Variant) == 64, "Variant is 64 bytes");
static_assert(alignof(Variant) == 8, "Variant is aligned to 8");
static_assert(offsetof(Variant, int32Value) == 0, "value area at offset 0");
static_assert(offsetof(Variant, dateValue) == 0, "value area at offset 0");
static_assert(offsetof(Variant, buffer) == 0, "value area at offset 0");
static_assert(offsetof(Variant, reference) == 0, "value area at offset 0");
static_assert(sizeof(Variant::valueBytes) == 56, "value area is 56 bytes");
static_assert(offsetof(Variant, reserved) == 56, "reserved bytes at offset 56");
static_assert(offsetof(Variant, type) == 60, "type code at offset 60");
static_assert(offsetof(Variant, reservedTail) == 62, "reserved bytes at offset 62");

}  // namespace component

#endif  // EXTRUN_COMPONENT_VARIANT_H_
