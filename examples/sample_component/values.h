// Reading parameters out of the host's value records and writing results into them.
//
// The host zeroes every record before handing it over, converts message integers to kTypeInt32,
// floating numbers to kTypeDouble, texts to kTypeText, byte strings to kTypeBinary and dates to
// kTypeDate. The readers accept those kinds (numbers of the other integer kinds too) and answer
// false for anything else, so a caller can turn a wrong argument into an error report.
//
// The writers expect a record without a buffer of its own (a zeroed one, or one holding a
// number): they do not release what the record held. Every buffer they put into a record comes
// from the host's allocator, and empty texts and binary values get no buffer at all, because
// the host releases a buffer only when the record's count is not 0.
#ifndef SAMPLE_COMPONENT_VALUES_H_
#define SAMPLE_COMPONENT_VALUES_H_

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "component/component.h"

namespace sample {

// Any integer kind, or a floating number without a fraction that fits in a long.
bool ReadInteger(const component::Variant& value, long* out);
bool ReadText(const component::Variant& value, std::u16string* out);
bool ReadBytes(const component::Variant& value, std::vector<std::uint8_t>* out);
// Only the date and time-of-day fields of `*out` are set; the others are 0.
bool ReadDate(const component::Variant& value, std::tm* out);

void WriteInteger(component::Variant* value, std::int32_t number);
void WriteBool(component::Variant* value, bool flag);
void WriteDate(component::Variant* value, const std::tm& date);
// These answer false when the allocator has no memory; the record is then unchanged.
bool WriteText(component::IMemoryManager* memory, component::Variant* value,
               const std::u16string& text);
bool WriteBytes(component::IMemoryManager* memory, component::Variant* value,
                const std::vector<std::uint8_t>& bytes);

// A terminated copy of `text` in a block from the host's allocator, for QueryExtensionName,
// whose text the host releases itself. False when there is no memory.
bool CopyToHost(component::IMemoryManager* memory, const std::u16string& text, char16_t** out);

}  // namespace sample

#endif  // SAMPLE_COMPONENT_VALUES_H_
