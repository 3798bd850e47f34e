// Small helpers for the null-terminated UTF-16 texts of the component interface.
#ifndef SAMPLE_COMPONENT_TEXT_H_
#define SAMPLE_COMPONENT_TEXT_H_

#include <cstddef>
#include <string>

namespace sample {

// Number of code units before the terminating zero unit; 0 for a null text.
std::size_t TextLength(const char16_t* text);

// Compares two texts with the ASCII letters folded to one case, so that "greet" finds "Greet".
// Letters outside ASCII must match exactly. A null text equals the empty text.
bool EqualIgnoringAsciiCase(const char16_t* a, const char16_t* b);

// The decimal digits of `value`, as a UTF-16 text.
std::u16string DecimalText(long long value);

}  // namespace sample

#endif  // SAMPLE_COMPONENT_TEXT_H_
