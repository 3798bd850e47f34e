// Helpers for the null-terminated UTF-16 texts of the component interface: conversion from and
// to UTF-8, and the case-insensitive comparison that member lookups need.
//
// Header-only, C++11, nothing but the standard library. Nothing here is required: the host
// needs none of it, it only saves every component the same chores.
#ifndef EXTRUN_COMPONENT_TEXT_HELPERS_H_
#define EXTRUN_COMPONENT_TEXT_HELPERS_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace component {

// The number of code units before the terminating zero unit; 0 for a null text.
inline std::size_t TextLength(const char16_t* text) {
  std::size_t length = 0;
  while (text != nullptr && text[length] != 0) ++length;
  return length;
}

// Decodes `size` bytes of UTF-8 into `*out`, replacing its content. False for input that is not
// strict UTF-8 (a malformed, overlong or cut-off sequence, an encoded surrogate, a code point
// beyond U+10FFFF); `*out` then holds the text up to the fault.
inline bool Utf8ToUtf16(const char* data, std::size_t size, std::u16string* out) {
  out->clear();
  const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = in[i];
    std::uint32_t point = 0;
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead < 0x80) {
      out->push_back(static_cast<char16_t>(lead));
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      point = lead & 0x1Fu;
      length = 2;
      lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      point = lead & 0x0Fu;
      length = 3;
      lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      point = lead & 0x07u;
      length = 4;
      lowest = 0x10000;
    } else {
      return false;
    }
    if (size - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((in[i + k] & 0xC0u) != 0x80u) return false;
      point = (point << 6) | (in[i + k] & 0x3Fu);
    }
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    if (point < 0x10000) {
      out->push_back(static_cast<char16_t>(point));
    } else {
      point -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FFu)));
    }
    i += length;
  }
  return true;
}

// Encodes `count` UTF-16 code units as UTF-8 into `*out`, replacing its content. False for an
// unpaired surrogate; `*out` then holds the text up to it.
inline bool Utf16ToUtf8(const char16_t* units, std::size_t count, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t point = units[i];
    if (point >= 0xD800 && point <= 0xDBFF) {
      if (i + 1 == count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00u);
    } else if (point >= 0xDC00 && point <= 0xDFFF) {
      return false;
    }
    if (point < 0x80) {
      out->push_back(static_cast<char>(point));
    } else if (point < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (point >> 6)));
      out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (point >> 12)));
      out->push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (point >> 18)));
      out->push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
  }
  return true;
}

// The conversions for texts known to be valid, such as literals and texts the host handed over
// (the host passes only valid texts). Invalid input gives the text up to the fault.
inline std::u16string ToUtf16(const std::string& utf8) {
  std::u16string text;
  Utf8ToUtf16(utf8.data(), utf8.size(), &text);
  return text;
}

inline std::string ToUtf8(const std::u16string& text) {
  std::string utf8;
  Utf16ToUtf8(text.data(), text.size(), &utf8);
  return utf8;
}

// A null text is the empty text.
inline std::string ToUtf8(const char16_t* text) {
  std::string utf8;
  Utf16ToUtf8(text, TextLength(text), &utf8);
  return utf8;
}

// The lower-case partner of `unit` for the letters of ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic; any other unit as it is. One unit maps to one unit, so lengths never change
// (the sharp s has no single-unit capital and stays as it is).
inline char16_t FoldCase(char16_t unit) {
  const unsigned u = unit;
  if ((u >= 0x41 && u <= 0x5A) || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) {
    return static_cast<char16_t>(u + 0x20);
  }
  if (u >= 0x100 && u <= 0x17F) {
    // Pairs of capital and small letter; the dotless i (0x131) and the long s (0x17F) pair
    // with nothing, and the capital Y with diaeresis (0x178) pairs with 0xFF.
    if (u == 0x130) return u'i';
    if (u == 0x178) return static_cast<char16_t>(0xFF);
    if (u == 0x131 || u == 0x138 || u == 0x149 || u == 0x17F) return unit;
    const bool oddCapitals = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    const bool capital = oddCapitals ? (u % 2 == 1) : (u % 2 == 0);
    return capital ? static_cast<char16_t>(u + 1) : unit;
  }
  if (u >= 0x391 && u <= 0x3AB && u != 0x3A2) return static_cast<char16_t>(u + 0x20);
  if (u >= 0x410 && u <= 0x42F) return static_cast<char16_t>(u + 0x20);
  if (u >= 0x400 && u <= 0x40F) return static_cast<char16_t>(u + 0x50);
  return unit;
}

// Whether two member names are equal when case is ignored (FoldCase), as LookupMethod and
// LookupProperty compare a platform's name with a member's names. Null is the empty text.
inline bool EqualNames(const char16_t* a, const char16_t* b) {
  static const char16_t kEmpty[] = {0};
  if (a == nullptr) a = kEmpty;
  if (b == nullptr) b = kEmpty;
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (FoldCase(*a) != FoldCase(*b)) return false;
  }
  return *a == *b;
}

}  // namespace component

#endif  // EXTRUN_COMPONENT_TEXT_HELPERS_H_
