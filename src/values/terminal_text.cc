#include "values/terminal_text.h"

#include <cstddef>
#include <cstdint>

namespace values {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHexByte(std::string& out, const char* prefix, std::uint8_t byte) {
  out += prefix;
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

// The length of the valid UTF-8 sequence at `at` that starts with a byte of 0x80 or more; 0 when
// it is not one (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut).
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

bool NeedsEscapes(std::string_view text, LineFeeds lineFeeds) {
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x7F || (byte < 0x20 && !(c == '\n' && lineFeeds == LineFeeds::kKeep))) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string TerminalText(std::string_view text, LineFeeds lineFeeds) {
  if (!NeedsEscapes(text, lineFeeds)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x80) {
      const std::size_t length = SequenceLength(text, at);
      if (length == 0) {
        AppendHexByte(out, "\\x", byte);
        ++at;
      } else if (byte == 0xC2 && static_cast<std::uint8_t>(text[at + 1]) <= 0x9F) {
        AppendHexByte(out, "\\u00", static_cast<std::uint8_t>(text[at + 1]));
        at += length;
      } else {
        out.append(text, at, length);
        at += length;
      }
      continue;
    }
    ++at;
    if (c == '\n' && lineFeeds == LineFeeds::kKeep) {
      out += c;
    } else if (c == '\0') {
      out += "\\0";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendHexByte(out, "\\x", byte);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace values
