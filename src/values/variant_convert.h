// Conversion between the component's Variant records and message values.
//
// Records of kTypeNarrowText, kTypeText and kTypeBinary point to buffers; the ones made here
// come from malloc and are released by ClearVariant with free. A failed allocation throws
// std::bad_alloc; invalid text throws lib_exception (see utf.h).
#ifndef EXTRUN_VALUES_VARIANT_CONVERT_H_
#define EXTRUN_VALUES_VARIANT_CONVERT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "component/variant.h"
#include "values/message.h"

namespace values {

using component::Variant;

// Stores the message form of `v` in `out` and answers true, or answers false with `out`
// unchanged for a type code that has no message form (kTypeReference among them).
// A buffer record with a null pointer gives the empty text or binary, whatever its count.
bool VariantToMessageValue(const Variant& v, Message& out);

// Writes the record form of `m` into `v`, which should be zeroed: the type code, the value and
// for texts and byte strings a new buffer. Answers false, with `v` unchanged, for an array.
// An object with members but neither "date" nor "binary" writes nothing and answers true.
bool MessageValueToVariant(const Message& m, Variant& v);

// The record forms of a text (kTypeText, a new buffer of UTF-16 units with a terminating zero
// unit) and of bytes (kTypeBinary, a new buffer), as MessageValueToVariant makes them.
void TextToVariant(std::string_view utf8, Variant& v);
void BytesToVariant(const std::uint8_t* bytes, std::size_t size, Variant& v);

// Appends one element per record to `array`, null for a record without a message form.
// Throws conversion_error("Bad array cast") when `array` is not an array.
void VariantsToMessageArray(const Variant* records, std::size_t count, Message& array);
void VariantsToMessageArray(const std::vector<Variant>& records, Message& array);

// Converts element i into record i for every i below both lengths; a record whose element has
// no record form keeps what it held. Throws conversion_error("Invalid arguments") when `array`
// is not an array.
void MessageArrayToVariants(const Message& array, Variant* records, std::size_t count);
void MessageArrayToVariants(const Message& array, std::vector<Variant>& records);

// Releases the buffer of a text or binary record (to BufferPool::Free) and nulls its pointer; the
// type code and the count stay. A buffer whose count is 0 is not released. A reference record
// clears the record it refers to.
void ClearVariant(Variant& v);

}  // namespace values

#endif  // EXTRUN_VALUES_VARIANT_CONVERT_H_
