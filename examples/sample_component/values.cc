/*
 * Converts between the host's value records and C++ values. Each reader looks at the type tag
 * before touching the matching field and copies the data out, so nothing it returns points into
 * the host's record. The writers for numbers, flags and dates fill the record directly, while
 * texts and bytes first go through CopyBlock, which takes memory from the host's allocator; the
 * tag is set only once that copy exists.
 */
#include "values.h"

#include <cmath>
#include <cstring>

namespace sample {

using component::Variant;

namespace {

// A block of `size` bytes (plus the allocator's two zero bytes) holding a copy of `data`.
void* CopyBlock(component::IMemoryManager* memory, const void* data, std::size_t size) {
  // Starting from null lets an Allocate that answers true without storing a block count as a
  // failure too.
  void* block = nullptr;
  if (memory == nullptr || !memory->Allocate(&block, size) || block == nullptr) return nullptr;
  std::memcpy(block, data, size);
  return block;
}

}  // namespace

bool ReadInteger(const Variant& value, long* out) {
  switch (value.type) {
    case component::kTypeInt32:
    case component::kTypeInt32Alt:
      *out = value.int32Value;
      return true;
    case component::kTypeUInt32:
    case component::kTypeUInt32Alt:
      *out = static_cast<long>(value.uint32Value);
      return true;
    case component::kTypeDouble:
    case component::kTypeDoubleAlt: {
      // The bounds are exact powers of two, so the comparison is exact as well.
      const double number = value.doubleValue;
      // 2.5 fails because it truncates to 2, and NaN because it differs even from itself;
      // infinities fail a bound. The upper bound is excluded, being one past the largest signed
      // 64-bit number.
      if (std::trunc(number) != number || number < -9223372036854775808.0 ||
          number >= 9223372036854775808.0) {
        return false;
      }
      *out = static_cast<long>(number);
      return true;
    }
    default:
      return false;
  }
}

bool ReadText(const Variant& value, std::u16string* out) {
  if (value.type != component::kTypeText) return false;
  // The count is exact: the text may contain zero units, and a count of 0 means empty.
  const std::int32_t count = static_cast<std::int32_t>(value.buffer.count);
  // A count above 2147483647 becomes negative in the cast and gives an empty text.
  if (count <= 0 || value.buffer.text == nullptr) {
    out->clear();
  } else {
    out->assign(value.buffer.text, static_cast<std::size_t>(count));
  }
  return true;
}

bool ReadBytes(const Variant& value, std::vector<std::uint8_t>* out) {
  if (value.type != component::kTypeBinary) return false;
  if (value.buffer.count == 0 || value.buffer.bytes == nullptr) {
    out->clear();
  } else {
    out->assign(value.buffer.bytes, value.buffer.bytes + value.buffer.count);
  }
  return true;
}

bool ReadDate(const Variant& value, std::tm* out) {
  if (value.type != component::kTypeDate) return false;
  std::tm date{};
  date.tm_year = value.dateValue.tm_year;
  date.tm_mon = value.dateValue.tm_mon;
  date.tm_mday = value.dateValue.tm_mday;
  date.tm_hour = value.dateValue.tm_hour;
  date.tm_min = value.dateValue.tm_min;
  date.tm_sec = value.dateValue.tm_sec;
  *out = date;
  return true;
}

void WriteInteger(Variant* value, std::int32_t number) {
  value->type = component::kTypeInt32;
  value->int32Value = number;
}

void WriteBool(Variant* value, bool flag) {
  value->type = component::kTypeBool;
  value->boolValue = flag ? 1 : 0;
}

void WriteDate(Variant* value, const std::tm& date) {
  value->type = component::kTypeDate;
  value->dateValue = date;
}

bool WriteText(component::IMemoryManager* memory, Variant* value, const std::u16string& text) {
  char16_t* units = nullptr;
  // An empty text skips the allocator, so it succeeds even with a null memory and leaves a null
  // pointer with count 0.
  if (!text.empty()) {
    units = static_cast<char16_t*>(CopyBlock(memory, text.data(), text.size() * sizeof(char16_t)));
    if (units == nullptr) return false;
  }
  value->type = component::kTypeText;
  value->buffer.text = units;
  // Counted in code units, not bytes: "Hello" takes 10 bytes and stores 5.
  value->buffer.count = static_cast<std::uint32_t>(text.size());
  return true;
}

bool WriteBytes(component::IMemoryManager* memory, Variant* value,
                const std::vector<std::uint8_t>& bytes) {
  std::uint8_t* block = nullptr;
  if (!bytes.empty()) {
    block = static_cast<std::uint8_t*>(CopyBlock(memory, bytes.data(), bytes.size()));
    if (block == nullptr) return false;
  }
  value->type = component::kTypeBinary;
  value->buffer.bytes = block;
  value->buffer.count = static_cast<std::uint32_t>(bytes.size());
  return true;
}

// Unlike WriteText, this asks for a block even for an empty text, and leaves *out alone on
// failure.
bool CopyToHost(component::IMemoryManager* memory, const std::u16string& text, char16_t** out) {
  // The allocator's two extra zero bytes terminate the copy.
  void* block = CopyBlock(memory, text.data(), text.size() * sizeof(char16_t));
  if (block == nullptr) return false;
  *out = static_cast<char16_t*>(block);
  return true;
}

}  // namespace sample
