// Strict UTF-8 / UTF-16 conversion for every text that crosses the component boundary.
//
// Invalid input (a malformed or cut-off UTF-8 sequence, an encoded surrogate or a code point
// beyond U+10FFFF, an unpaired surrogate) throws lib_exception with the conversion library's
// text, such as "Invalid UTF-8" or "Invalid UTF-16"; `out` is then left as it was.
// With `append` false the result replaces the content of `out`, else it is appended to it.
#ifndef EXTRUN_VALUES_UTF_H_
#define EXTRUN_VALUES_UTF_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace values {

void Utf8ToUtf16(std::string_view in, std::u16string& out, bool append = false);

// Decodes `in` into `out`, which must have room for in.size() code units (never more are
// needed); answers the number of units written. On an error `out` may have been written to.
std::size_t Utf8ToUtf16Units(std::string_view in, char16_t* out);

void Utf16ToUtf8(std::u16string_view in, std::string& out, bool append = false);

// Converts exactly `count` units at `p`, zero units included. Does nothing at all, not even
// clearing `out`, when `count` is below 1 or `p` is null.
void Utf16ToUtf8(const char16_t* p, int count, std::string& out, bool append = false);

// Converts the units at `p` up to the first zero unit. Does nothing at all when `p` is null.
void Utf16ToUtf8(const char16_t* p, std::string& out, bool append = false);

std::u16string ToUtf16(std::string_view in);
std::string ToUtf8(std::u16string_view in);

// Whether `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong
// form, no encoded surrogate, nothing beyond U+10FFFF. (ValidUtf8 in valid_utf8.h repairs such
// a text.)
bool IsValidUtf8(std::string_view text);

}  // namespace values

#endif  // EXTRUN_VALUES_UTF_H_
