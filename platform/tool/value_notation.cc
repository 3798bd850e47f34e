/*
 * Translates between the tool's texts and message values, in both directions. Reading goes from
 * ParseValue either straight to ParseWord or through the JSON parser and then ExpandNotation,
 * which replaces words nested in the value. Printing goes from FormatValue to Word for a value
 * that is a word as a whole, and otherwise through ToNotationTexts to compact JSON. The two
 * directions share the prefixes, the escape and the date field names, so a change to one side
 * needs its counterpart on the other or printed values no longer read back.
 */
#include "tool/value_notation.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "tool/tool_error.h"

namespace tool {
namespace {

constexpr std::string_view kDatePrefix = "@date:";
constexpr std::string_view kHexPrefix = "@hex:";
constexpr std::string_view kBase64Prefix = "@base64:";
constexpr std::string_view kEscape = "@@";

// The order is that of the field arrays in ParseDate and DateFields, which are matched to these
// names by index.
constexpr std::array<std::string_view, 6> kDateFields = {"year", "month",  "day",
                                                         "hour", "minute", "second"};

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Looks at the prefix alone. "@hex:XY" counts as a word too: reading then reports it as malformed,
// and printing such a text escapes it.
bool IsNotationWord(std::string_view text) {
  return StartsWith(text, kDatePrefix) || StartsWith(text, kHexPrefix) ||
         StartsWith(text, kBase64Prefix);
}

// The number of `width` digits at `position`, or nullopt when they are not all digits.
std::optional<int> Digits(std::string_view text, std::size_t position, std::size_t width) {
  if (position + width > text.size()) return std::nullopt;
  int number = 0;
  for (std::size_t i = position; i < position + width; ++i) {
    // Signs and blanks are refused as well, so "-1" is not a number of two digits.
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    number = number * 10 + (text[i] - '0');
  }
  return number;
}

// YYYY-MM-DD, optionally followed by T or a space and HH:MM:SS.
values::Message ParseDate(std::string_view word, std::string_view text) {
  const ToolError malformed("not a date: " + std::string(word) +
                            " (write @date:YYYY-MM-DD or @date:YYYY-MM-DDTHH:MM:SS)");
  // "2024-01-15" has 10 characters and "2024-01-15T10:30:05" has 19. Settling the length first
  // keeps the fixed positions read below inside the text.
  const bool withTime = text.size() == 19;
  if (text.size() != 10 && !withTime) throw malformed;
  if (text[4] != '-' || text[7] != '-') throw malformed;
  if (withTime && ((text[10] != 'T' && text[10] != ' ') || text[13] != ':' || text[16] != ':')) {
    throw malformed;
  }
  // A date alone gets zeros for its time, which makes it midnight.
  const std::array<std::optional<int>, 6> fields = {
      Digits(text, 0, 4),
      Digits(text, 5, 2),
      Digits(text, 8, 2),
      withTime ? Digits(text, 11, 2) : 0,
      withTime ? Digits(text, 14, 2) : 0,
      withTime ? Digits(text, 17, 2) : 0,
  };
  for (const std::optional<int>& field : fields) {
    if (!field) throw malformed;
  }
  // Each field is checked by itself: month 13 and hour 24 fail, while second 60 passes. DateWord
  // has to keep to the same limits.
  if (*fields[1] < 1 || *fields[1] > 12 || *fields[2] < 1 || *fields[2] > 31 || *fields[3] > 23 ||
      *fields[4] > 59 || *fields[5] > 60) {
    throw ToolError("not a date: " + std::string(word) + " (a field is out of range)");
  }
  values::Message inner = values::Message::object();
  for (std::size_t i = 0; i < kDateFields.size(); ++i) {
    inner[std::string(kDateFields[i])] = *fields[i];
  }
  return values::Message{{"date", inner}};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

values::Message ParseHex(std::string_view word, std::string_view text) {
  values::Bytes bytes;
  // With an even length the loop can read text[i + 1] without a check of its own. An empty text
  // passes and gives an empty byte string.
  if (text.size() % 2 != 0) {
    throw ToolError("not binary data: " + std::string(word) + " (an odd number of hex digits)");
  }
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) {
      throw ToolError("not binary data: " + std::string(word) + " (not a hex digit)");
    }
    // "DE" gives 13 * 16 + 14 = 222, the byte 0xDE.
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return values::ByteString(std::move(bytes));
}

// Takes the standard and the URL alphabet at once, as they differ only in the characters for 62
// and 63.
int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

values::Message ParseBase64(std::string_view word, std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  const ToolError malformed("not binary data: " + std::string(word) + " (not base64)");
  // Four digits carry three bytes, and a rest of two or three digits carries one or two. A single
  // digit left over holds 6 bits, too few for a byte.
  if (text.size() % 4 == 1) throw malformed;
  values::Bytes bytes;
  std::uint32_t bits = 0;
  int bitCount = 0;
  for (const char c : text) {
    const int digit = Base64Digit(c);
    if (digit < 0) throw malformed;
    // "3q" gives 55 and 42, so `bits` is 55 * 64 + 42 = 3562 with 12 bits waiting; 3562 >> 4 is
    // 222, the byte 0xDE, and 4 bits wait for the next digit. Bits already written move up and are
    // cut off by the cast to a byte. Spare bits after the last digit are dropped.
    bits = (bits << 6) | static_cast<std::uint32_t>(digit);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> bitCount));
    }
  }
  return values::ByteString(std::move(bytes));
}

// `word` must have passed IsNotationWord, since whatever is neither a date nor hex is taken for
// base64 here. The whole word goes along for the error texts.
values::Message ParseWord(std::string_view word) {
  if (StartsWith(word, kDatePrefix)) return ParseDate(word, word.substr(kDatePrefix.size()));
  if (StartsWith(word, kHexPrefix)) return ParseHex(word, word.substr(kHexPrefix.size()));
  return ParseBase64(word, word.substr(kBase64Prefix.size()));
}

// The six fields of a date value as the host sends it, or nullopt for anything else.
std::optional<std::array<std::int64_t, 6>> DateFields(const values::Message& value) {
  // An object with a further member is no date: as a word it would lose that member.
  if (!value.is_object() || value.size() != 1 || !value.contains("date")) return std::nullopt;
  const values::Message& inner = value["date"];
  if (!inner.is_object() || inner.size() != kDateFields.size()) return std::nullopt;
  std::array<std::int64_t, 6> fields{};
  for (std::size_t i = 0; i < kDateFields.size(); ++i) {
    const auto member = inner.find(std::string(kDateFields[i]));
    if (member == inner.end() || !member->is_number_integer()) return std::nullopt;
    // Kept at 64 bits so that DateWord checks the real number before it narrows it to int.
    fields[i] = member->get<std::int64_t>();
  }
  return fields;
}

std::optional<std::string> DateWord(const values::Message& value) {
  const std::optional<std::array<std::int64_t, 6>> fields = DateFields(value);
  if (!fields) return std::nullopt;
  const auto& f = *fields;
  // Only what ParseDate reads back the same way gets the word.
  if (f[0] < 0 || f[0] > 9999 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] < 0 ||
      f[3] > 23 || f[4] < 0 || f[4] > 59 || f[5] < 0 || f[5] > 60) {
    // Such a value is printed as a plain JSON object. Year 10000, for one, would make a text of 20
    // characters, which ParseDate refuses.
    return std::nullopt;
  }
  // The limits above hold the word to 25 characters and its terminator.
  char text[32];
  std::snprintf(text, sizeof text, "@date:%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(f[0]),
                static_cast<int>(f[1]), static_cast<int>(f[2]), static_cast<int>(f[3]),
                static_cast<int>(f[4]), static_cast<int>(f[5]));
  return std::string(text);
}

std::string HexWord(const values::Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string word(kHexPrefix);
  for (const std::uint8_t byte : bytes) {
    word += kDigits[byte >> 4];
    word += kDigits[byte & 0x0F];
  }
  return word;
}

// The bytes of a byte string or of a {"binary": byte string} value.
const values::Bytes* BinaryBytes(const values::Message& value) {
  // The pointer leads into `value` and is good only as long as that is neither changed nor
  // destroyed.
  if (value.is_binary()) return &value.get_binary();
  if (value.is_object() && value.size() == 1 && value.contains("binary") &&
      value["binary"].is_binary()) {
    return &value["binary"].get_binary();
  }
  return nullptr;
}

std::optional<std::string> Word(const values::Message& value) {
  if (const values::Bytes* bytes = BinaryBytes(value)) return HexWord(*bytes);
  return DateWord(value);
}

// A copy of `value` in which the notation's values have become texts.
values::Message ToNotationTexts(const values::Message& value) {
  // Must come before the object branch, which would otherwise copy a date or a {"binary"} object
  // member by member.
  if (std::optional<std::string> word = Word(value)) return *word;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // Undone by ExpandNotation, which takes one "@" off: "@hex:00" becomes "@@hex:00", and "@@x"
    // becomes "@@@x". A text like "@home" cannot be mistaken for a word and stays as it is.
    if (IsNotationWord(text) || StartsWith(text, kEscape)) return "@" + text;
    return value;
  }
  if (value.is_array()) {
    values::Message copy = values::Message::array();
    for (const values::Message& element : value) copy.push_back(ToNotationTexts(element));
    return copy;
  }
  if (value.is_object()) {
    values::Message copy = values::Message::object();
    for (auto member = value.begin(); member != value.end(); ++member) {
      // Keys are left unescaped because ExpandNotation does not touch them either.
      copy[member.key()] = ToNotationTexts(member.value());
    }
    return copy;
  }
  return value;
}

}  // namespace

void ExpandNotation(values::Message& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (StartsWith(text, kEscape)) {
      // Only one "@" goes and the result is not looked at again, so "@@hex:01" ends as the text
      // "@hex:01" and not as a byte.
      value = text.substr(1);
    } else if (IsNotationWord(text)) {
      value = ParseWord(text);
    }
  } else if (value.is_array() || value.is_object()) {
    // The loop visits an object's member values, not its keys. A malformed word throws midway and
    // leaves the elements before it already replaced.
    for (values::Message& element : value) ExpandNotation(element);
  }
}

values::Message ParseValue(std::string_view text) {
  // No JSON text begins with "@", so the first character decides between the two forms. An
  // unquoted @home is therefore an error, while "@home" in double quotes is a text.
  if (StartsWith(text, "@")) {
    if (!IsNotationWord(text)) {
      throw ToolError("not a value: " + std::string(text) +
                      " (the words are @date:, @hex: and @base64:)");
    }
    return ParseWord(text);
  }
  values::Message value;
  try {
    value = values::ParseJsonText(text);
  } catch (const values::conversion_error&) {
    throw ToolError("not a JSON value: " + std::string(text) +
                    " (write a text in double quotes, for example '\"World\"')");
  }
  // Outside the try block, so a bad word inside valid JSON is reported as what it is:
  // ["@date:soon"] is "not a date", not "not a JSON value".
  ExpandNotation(value);
  return value;
}

std::string FormatValue(const values::Message& value) {
  // A value that is a word as a whole is printed bare, without the quotes it gets inside JSON.
  if (std::optional<std::string> word = Word(value)) return *word;
  return values::DumpCompact(ToNotationTexts(value));
}

}  // namespace tool
