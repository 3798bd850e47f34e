#include "values/utf.h"

#include <utf8cpp/utf8.h>

#include <iterator>

#include "values/lib_exception.h"

namespace values {
namespace {

// The conversion library reports every failure as a subclass of utf8::exception, whose text
// becomes ours.
template <typename Convert>
auto Translated(Convert convert) -> decltype(convert()) {
  try {
    return convert();
  } catch (const utf8::exception& e) {
    throw lib_exception(e.what());
  }
}

// Converts into a fresh string and swaps it in, or appends in place and cuts the tail off
// again on an error, so that `out` is unchanged whenever the conversion fails.
template <typename Out, typename Convert>
void ConvertInto(Out& out, bool append, std::size_t expectedSize, Convert convert) {
  if (!append) {
    Out fresh;
    fresh.reserve(expectedSize);
    Translated([&] { convert(std::back_inserter(fresh)); });
    out.swap(fresh);
    return;
  }
  const std::size_t oldSize = out.size();
  out.reserve(oldSize + expectedSize);
  try {
    Translated([&] { convert(std::back_inserter(out)); });
  } catch (...) {
    out.resize(oldSize);
    throw;
  }
}

void Utf16RangeToUtf8(const char16_t* begin, const char16_t* end, std::string& out, bool append) {
  ConvertInto(out, append, static_cast<std::size_t>(end - begin),
              [&](auto sink) { utf8::utf16to8(begin, end, sink); });
}

}  // namespace

void Utf8ToUtf16(std::string_view in, std::u16string& out, bool append) {
  ConvertInto(out, append, in.size(),
              [&](auto sink) { utf8::utf8to16(in.begin(), in.end(), sink); });
}

std::size_t Utf8ToUtf16Units(std::string_view in, char16_t* out) {
  // Most texts are ASCII: that part is widened unit by unit before the full decoder runs.
  std::size_t ascii = 0;
  while (ascii < in.size() && static_cast<unsigned char>(in[ascii]) < 0x80) {
    out[ascii] = static_cast<char16_t>(in[ascii]);
    ++ascii;
  }
  if (ascii == in.size()) return ascii;
  return ascii + Translated([&] {
           return static_cast<std::size_t>(
               utf8::utf8to16(in.begin() + ascii, in.end(), out + ascii) - (out + ascii));
         });
}

void Utf16ToUtf8(std::u16string_view in, std::string& out, bool append) {
  Utf16RangeToUtf8(in.data(), in.data() + in.size(), out, append);
}

void Utf16ToUtf8(const char16_t* p, int count, std::string& out, bool append) {
  if (p == nullptr || count < 1) return;
  Utf16RangeToUtf8(p, p + count, out, append);
}

void Utf16ToUtf8(const char16_t* p, std::string& out, bool append) {
  if (p == nullptr) return;
  Utf16ToUtf8(std::u16string_view(p), out, append);
}

std::u16string ToUtf16(std::string_view in) {
  std::u16string out;
  Utf8ToUtf16(in, out);
  return out;
}

std::string ToUtf8(std::u16string_view in) {
  std::string out;
  Utf16ToUtf8(in, out);
  return out;
}

bool IsValidUtf8(std::string_view text) {
  // Most texts are ASCII: a plain loop passes that part before the full check.
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return utf8::is_valid(text.begin() + static_cast<std::ptrdiff_t>(i), text.end());
}

}  // namespace values
