/*
 * Copies text that is already valid and rebuilds other text with replacement characters, so
 * callers need not check first.
 */
#include "values/valid_utf8.h"

#include <utf8cpp/utf8.h>

#include <iterator>

#include "values/utf.h"

namespace values {

std::string ValidUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string repaired;
  repaired.reserve(text.size() + 8);
  utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(repaired));
  return repaired;
}

}  // namespace values
