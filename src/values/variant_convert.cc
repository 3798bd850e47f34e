/*
 * Converts between tagged records and message values: one direction switches on the record's type
 * code, the other tests the kind of the message value. New buffers stay with a local owner until
 * the conversion has succeeded, and only then are the type, pointer and count written, so an
 * exception leaks nothing and leaves that record as it was. The array functions run the
 * single-value conversions element by element. ClearVariant is the closing step, handing buffers
 * back through BufferPool.
 */
#include "values/variant_convert.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "values/buffer_pool.h"
#include "values/date_value.h"
#include "values/lib_exception.h"
#include "values/utf.h"
#include "values/valid_utf8.h"

namespace values {
namespace {

using namespace component;

// Longest chain of reference records followed while clearing; a component that builds a
// cycle of references must not hang the host.
constexpr std::size_t kReferenceChainLimit = 64;

struct FreeDeleter {
  void operator()(void* block) const { std::free(block); }
};
template <typename T>
using MallocBuffer = std::unique_ptr<T, FreeDeleter>;

template <typename T>
MallocBuffer<T> Allocate(std::size_t bytes) {
  void* block = std::malloc(bytes);
  // For a size of zero malloc may return null without having failed, so an empty buffer can end up
  // as a null pointer.
  if (block == nullptr && bytes != 0) throw std::bad_alloc();
  return MallocBuffer<T>(static_cast<T*>(block));
}

// The bytes are the component's: whatever is not UTF-8 in them must not reach the platform.
std::string NarrowText(const Variant& v) {
  // The count plays no part here: the text ends at its first zero byte, so the buffer must contain
  // one.
  return v.buffer.narrowText == nullptr ? std::string() : ValidUtf8(v.buffer.narrowText);
}

std::string Text(const Variant& v) {
  std::string text;
  // The count is read as signed: 0xFFFFFFFF becomes -1, which the converter ignores, leaving the
  // text empty.
  Utf16ToUtf8(v.buffer.text, static_cast<int>(static_cast<std::int32_t>(v.buffer.count)), text);
  return text;
}

Message Binary(const Variant& v) {
  if (v.buffer.bytes == nullptr || v.buffer.count == 0) return BinaryObject(ByteString(Bytes()));
  return BinaryObject(ByteString(v.buffer.bytes, v.buffer.count));
}

}  // namespace

// The text decoded straight into its record buffer: at most one unit per UTF-8 byte, shrunk
// afterwards when the text was not all ASCII.
void TextToVariant(std::string_view utf8, Variant& v) {
  // One unit more than the decoder can need, for the terminating zero. A two-byte "é" gives
  // capacity 3 and count 1, so the block then shrinks to 2 units.
  std::size_t capacity = utf8.size() + 1;
  MallocBuffer<char16_t> units = Allocate<char16_t>(capacity * sizeof(char16_t));
  const std::size_t count = Utf8ToUtf16Units(utf8, units.get());
  units.get()[count] = 0;
  if (count + 1 < capacity) {
    void* shrunk = std::realloc(units.get(), (count + 1) * sizeof(char16_t));
    // When realloc fails the old block is still valid and owned, and is used at its full size.
    // When it succeeds the old pointer is dead, so it has to be released before reset, which would
    // otherwise free it again.
    if (shrunk != nullptr) {
      units.release();
      units.reset(static_cast<char16_t*>(shrunk));
    }
  }
  v.type = kTypeText;
  v.buffer.text = units.release();
  v.buffer.count = static_cast<std::uint32_t>(count);
}

void BytesToVariant(const std::uint8_t* bytes, std::size_t size, Variant& v) {
  // A large buffer comes from the pool, where ClearVariant gives it back.
  MallocBuffer<std::uint8_t> copy =
      size >= BufferPool::kLargeSize
          ? MallocBuffer<std::uint8_t>(BufferPool::Process().AllocateHeap(size))
          : Allocate<std::uint8_t>(size);
  // With a size of zero either pointer may be null, which memcpy does not permit.
  if (size != 0) std::memcpy(copy.get(), bytes, size);
  v.type = kTypeBinary;
  v.buffer.bytes = copy.release();
  v.buffer.count = static_cast<std::uint32_t>(size);
}

namespace {

// The order of the tests decides: an object with both "date" and "binary" becomes a date.
bool ObjectToVariant(const Message& m, Variant& v) {
  if (m.empty()) {
    v.type = kTypeEmpty;
  } else if (HasMember(m, "date")) {
    // Converted into a local first, so that a date that throws leaves the record untouched.
    const std::tm t = DateValue(Member(m, "date")).ToTm();
    v.dateValue = t;
    v.type = kTypeDate;
  } else if (HasMember(m, "binary")) {
    const std::span<const std::uint8_t> data = BinaryData(m);
    BytesToVariant(data.data(), data.size(), v);
  }
  return true;
}

// Keeps the value modulo 2^32 and reads it as signed: 4294967301 gives 5, and 4000000000 gives
// -294967296.
std::int32_t Low32Bits(std::uint64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

bool VariantToMessageValue(const Variant& v, Message& out) {
  switch (v.type) {
    case kTypeEmpty:
      out = Message::object();
      return true;
    case kTypeNull:
      out = nullptr;
      return true;
    case kTypeInt32:
    case kTypeInt32Alt:
      out = static_cast<std::int64_t>(v.int32Value);
      return true;
    case kTypeUInt32:
    case kTypeUInt32Alt:
      out = static_cast<std::uint64_t>(v.uint32Value);
      return true;
    case kTypeDouble:
    case kTypeDoubleAlt:
      out = v.doubleValue;
      return true;
    case kTypeDate:
      out = DateValue(v.dateValue).ToMessageValue();
      return true;
    case kTypeNarrowText:
      out = NarrowText(v);
      return true;
    case kTypeBool:
      out = v.boolValue != 0;
      return true;
    case kTypeText:
      out = Text(v);
      return true;
    case kTypeBinary:
      out = Binary(v);
      return true;
    default:
      return false;
  }
}

// A buffer the record already holds is overwritten, not released, so clear the record first. Type
// codes need not survive a round trip: both unsigned codes come back as kTypeInt32, and narrow
// text as kTypeText.
bool MessageValueToVariant(const Message& m, Variant& v) {
  if (m.is_null()) {
    v.type = kTypeNull;
  } else if (m.is_boolean()) {
    v.type = kTypeBool;
    v.boolValue = m.get<bool>() ? 1 : 0;
  } else if (m.is_number_unsigned()) {
    v.type = kTypeInt32;
    v.int32Value = Low32Bits(m.get<std::uint64_t>());
  } else if (m.is_number_integer()) {
    v.type = kTypeInt32;
    v.int32Value = Low32Bits(static_cast<std::uint64_t>(m.get<std::int64_t>()));
  } else if (m.is_number_float()) {
    v.type = kTypeDouble;
    v.doubleValue = m.get<double>();
  } else if (m.is_string()) {
    TextToVariant(m.get_ref<const std::string&>(), v);
  } else if (m.is_binary()) {
    const auto& bytes = m.get_binary();
    BytesToVariant(bytes.data(), bytes.size(), v);
  } else if (m.is_object()) {
    return ObjectToVariant(m, v);
  } else {
    return false;
  }
  return true;
}

void VariantsToMessageArray(const Variant* records, std::size_t count, Message& array) {
  if (!array.is_array()) throw conversion_error("Bad array cast");
  auto& elements = array.get_ref<Message::array_t&>();
  elements.reserve(elements.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    // A fresh null for each record: a failed conversion leaves it as it is, so no earlier value
    // carries over and positions still match the records.
    Message element;
    VariantToMessageValue(records[i], element);
    elements.push_back(std::move(element));
  }
}

void VariantsToMessageArray(const std::vector<Variant>& records, Message& array) {
  VariantsToMessageArray(records.data(), records.size(), array);
}

// If an element throws, the records before it stay filled and their buffers are still the caller's
// to clear.
void MessageArrayToVariants(const Message& array, Variant* records, std::size_t count) {
  if (!array.is_array()) throw conversion_error("Invalid arguments");
  const std::size_t n = std::min(array.size(), count);
  for (std::size_t i = 0; i < n; ++i) MessageValueToVariant(array[i], records[i]);
}

// The vector is never resized: its size on entry limits how many elements are converted.
void MessageArrayToVariants(const Message& array, std::vector<Variant>& records) {
  MessageArrayToVariants(array, records.data(), records.size());
}

void ClearVariant(Variant& v) {
  Variant* record = &v;
  for (std::size_t hops = 0; record->type == kTypeReference; ++hops) {
    // Up to 64 references are followed. A longer chain, or a record that refers to itself, is
    // given up with nothing released.
    if (record->reference == nullptr || hops == kReferenceChainLimit) return;
    record = record->reference;
  }
  switch (record->type) {
    case kTypeNarrowText:
    case kTypeText:
    case kTypeBinary:
      if (record->buffer.pointer != nullptr && record->buffer.count != 0) {
        BufferPool::Free(record->buffer.pointer);
        // Nulling the pointer makes a second clear harmless, also when it arrives through another
        // reference to the same record.
        record->buffer.pointer = nullptr;
      }
      return;
    default:
      return;
  }
}

}  // namespace values
