/*
 * Measures, compares and builds UTF-16 texts, with a null input text treated as empty.
 */
#include "text.h"

#include <string>

namespace sample {

namespace {

char16_t FoldAscii(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

}  // namespace

std::size_t TextLength(const char16_t* text) {
  std::size_t length = 0;
  while (text != nullptr && text[length] != 0) ++length;
  return length;
}

bool EqualIgnoringAsciiCase(const char16_t* a, const char16_t* b) {
  static const char16_t kEmpty[] = u"";
  if (a == nullptr) a = kEmpty;
  if (b == nullptr) b = kEmpty;
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  }
  // At least one text has ended here, so they are equal only if both did: "Greet" against
  // "Greeter" compares 0 with 'e' and fails.
  return *a == *b;
}

std::u16string DecimalText(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace sample
