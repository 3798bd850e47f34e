// Helpers for the value records (Variant) and the buffers a component hands to the host: typed
// setters and getters, and texts and binary data in blocks from the host's allocator.
//
// Header-only, C++11, nothing but the standard library and the other component headers.
//
// The setters write the type code and the value and nothing else; they do not release what the
// record held, so use them on records without a buffer of their own (the zeroed records the
// host hands you for results, property values and defaults, or records holding a number).
// Every buffer they put into a record comes from the host's IMemoryManager; an empty text or
// binary value gets no buffer at all (a null pointer with count 0), because the host releases a
// buffer only when the count is not 0.
//
// The getters answer false, leaving `*out` alone, when the record holds a value of another
// kind, so that a member can turn a wrong argument into an error report.
#ifndef EXTRUN_COMPONENT_VARIANT_HELPERS_H_
#define EXTRUN_COMPONENT_VARIANT_HELPERS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "component/host_services.h"
#include "component/text_helpers.h"
#include "component/variant.h"

namespace component {

// A block of `size` bytes from the host's allocator holding a copy of `data`, followed by the
// allocator's two zero bytes (so a copied UTF-16 text is terminated). Null when `memory` is
// null or has no memory.
inline void* CopyToHostBlock(IMemoryManager* memory, const void* data, std::size_t size) {
  void* block = nullptr;
  if (memory == nullptr || !memory->Allocate(&block, size) || block == nullptr) return nullptr;
  if (size != 0) std::memcpy(block, data, size);
  return block;
}

// A terminated copy of `text` in a block from the host's allocator, for the answers whose text
// the host releases itself (IComponentMembers::QueryExtensionName). False when there is no
// memory; `*out` is then unchanged.
inline bool NewHostText(IMemoryManager* memory, const std::u16string& text, char16_t** out) {
  void* block = CopyToHostBlock(memory, text.data(), text.size() * sizeof(char16_t));
  if (block == nullptr) return false;
  *out = static_cast<char16_t*>(block);
  return true;
}

// Releases the buffer of a text or binary record with the host's allocator and leaves the
// record empty. For the records whose buffer is yours: the value IAddInDefBase::ReadValue
// wrote, or a buffer of the host's you replace in a record it prepared.
inline void ReleaseBuffer(IMemoryManager* memory, Variant* value) {
  if (value->type == kTypeNarrowText || value->type == kTypeText || value->type == kTypeBinary) {
    void* block = value->buffer.pointer;
    if (block != nullptr && memory != nullptr) memory->Deallocate(&block);
  }
  std::memset(value, 0, sizeof(Variant));
}

inline void SetEmpty(Variant* value) { value->type = kTypeEmpty; }
inline void SetNull(Variant* value) { value->type = kTypeNull; }

inline void SetBool(Variant* value, bool flag) {
  value->type = kTypeBool;
  value->boolValue = flag ? 1 : 0;
}

inline void SetInt32(Variant* value, std::int32_t number) {
  value->type = kTypeInt32;
  value->int32Value = number;
}

inline void SetUInt32(Variant* value, std::uint32_t number) {
  value->type = kTypeUInt32;
  value->uint32Value = number;
}

inline void SetDouble(Variant* value, double number) {
  value->type = kTypeDouble;
  value->doubleValue = number;
}

// A copy of the date and time-of-day fields of `date`, every other field 0: the host reads and
// fills only these.
inline std::tm DateFields(const std::tm& date) {
  std::tm copy;
  std::memset(&copy, 0, sizeof copy);
  copy.tm_year = date.tm_year;
  copy.tm_mon = date.tm_mon;
  copy.tm_mday = date.tm_mday;
  copy.tm_hour = date.tm_hour;
  copy.tm_min = date.tm_min;
  copy.tm_sec = date.tm_sec;
  return copy;
}

// `date.tm_year` counts from 1900 and `tm_mon` from 0, as in the C library.
inline void SetDate(Variant* value, const std::tm& date) {
  value->type = kTypeDate;
  value->dateValue = DateFields(date);
}

// False when the allocator has no memory; the record is then unchanged.
inline bool SetText(IMemoryManager* memory, Variant* value, const char16_t* units,
                    std::size_t count) {
  char16_t* block = nullptr;
  if (count != 0) {
    block = static_cast<char16_t*>(CopyToHostBlock(memory, units, count * sizeof(char16_t)));
    if (block == nullptr) return false;
  }
  value->type = kTypeText;
  value->buffer.text = block;
  value->buffer.count = static_cast<std::uint32_t>(count);
  return true;
}

inline bool SetText(IMemoryManager* memory, Variant* value, const std::u16string& text) {
  return SetText(memory, value, text.data(), text.size());
}

// `utf8` must be valid UTF-8: a fault cuts the text there.
inline bool SetTextUtf8(IMemoryManager* memory, Variant* value, const std::string& utf8) {
  return SetText(memory, value, ToUtf16(utf8));
}

inline bool SetBinary(IMemoryManager* memory, Variant* value, const void* data, std::size_t size) {
  void* block = nullptr;
  if (size != 0) {
    block = CopyToHostBlock(memory, data, size);
    if (block == nullptr) return false;
  }
  value->type = kTypeBinary;
  value->buffer.pointer = block;
  value->buffer.count = static_cast<std::uint32_t>(size);
  return true;
}

inline bool SetBinary(IMemoryManager* memory, Variant* value,
                      const std::vector<std::uint8_t>& bytes) {
  return SetBinary(memory, value, bytes.empty() ? nullptr : &bytes[0], bytes.size());
}

// The host hands every value it makes as one of these kinds: message integers arrive as
// kTypeInt32, floating numbers as kTypeDouble, texts as kTypeText, byte strings and binary
// objects as kTypeBinary, dates as kTypeDate, and the empty value as kTypeEmpty.
inline bool IsEmpty(const Variant& value) { return value.type == kTypeEmpty; }

inline bool GetBool(const Variant& value, bool* out) {
  if (value.type != kTypeBool) return false;
  *out = value.boolValue != 0;
  return true;
}

// Any of the four integer kinds, or a floating number without a fraction that fits.
inline bool GetInteger(const Variant& value, long long* out) {
  switch (value.type) {
    case kTypeInt32:
    case kTypeInt32Alt:
      *out = value.int32Value;
      return true;
    case kTypeUInt32:
    case kTypeUInt32Alt:
      *out = value.uint32Value;
      return true;
    case kTypeDouble:
    case kTypeDoubleAlt: {
      // The bounds are powers of two, so the comparisons are exact; NaN fails them all.
      const double number = value.doubleValue;
      if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) return false;
      const long long whole = static_cast<long long>(number);
      if (static_cast<double>(whole) != number) return false;
      *out = whole;
      return true;
    }
    default:
      return false;
  }
}

// An integer that also fits 32 signed bits.
inline bool GetInt32(const Variant& value, std::int32_t* out) {
  long long number = 0;
  if (!GetInteger(value, &number) || number < INT32_MIN || number > INT32_MAX) return false;
  *out = static_cast<std::int32_t>(number);
  return true;
}

// Either floating kind, or any integer kind.
inline bool GetDouble(const Variant& value, double* out) {
  if (value.type == kTypeDouble || value.type == kTypeDoubleAlt) {
    *out = value.doubleValue;
    return true;
  }
  long long number = 0;
  if (!GetInteger(value, &number)) return false;
  *out = static_cast<double>(number);
  return true;
}

// Exactly `count` units of a kTypeText record (zero units inside included; a count of 0 or a
// null pointer is the empty text).
inline bool GetText(const Variant& value, std::u16string* out) {
  if (value.type != kTypeText) return false;
  const std::int32_t count = static_cast<std::int32_t>(value.buffer.count);
  if (count <= 0 || value.buffer.text == nullptr) {
    out->clear();
  } else {
    out->assign(value.buffer.text, static_cast<std::size_t>(count));
  }
  return true;
}

inline bool GetTextUtf8(const Variant& value, std::string* out) {
  std::u16string text;
  if (!GetText(value, &text)) return false;
  std::string utf8;
  if (!Utf16ToUtf8(text.data(), text.size(), &utf8)) return false;
  out->swap(utf8);
  return true;
}

inline bool GetBinary(const Variant& value, std::vector<std::uint8_t>* out) {
  if (value.type != kTypeBinary) return false;
  if (value.buffer.count == 0 || value.buffer.bytes == nullptr) {
    out->clear();
  } else {
    out->assign(value.buffer.bytes, value.buffer.bytes + value.buffer.count);
  }
  return true;
}

// Only the date and time-of-day fields of `*out` are set; the others are 0.
inline bool GetDate(const Variant& value, std::tm* out) {
  if (value.type != kTypeDate) return false;
  *out = DateFields(value.dateValue);
  return true;
}

}  // namespace component

#endif  // EXTRUN_COMPONENT_VARIANT_HELPERS_H_
