/*
 * Runs the text helpers over tables in which each row pairs an input with its expected outcome.
 * Conversions between UTF-8 and UTF-16 are tried in both directions, then with malformed input,
 * where they return false and leave the part converted so far in the output string. Name
 * comparison is checked in both argument orders, and case folding is swept over all 65536 code
 * units.
 */
#include "component/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// For failure messages: the code units in hex.
std::string Units(const std::u16string& text) {
  std::string shown;
  // std::to_string writes each unit in decimal, so U+20AC shows as 8364.
  for (char16_t unit : text) shown += std::to_string(static_cast<unsigned>(unit)) + " ";
  return shown;
}

TEST(TextHelpersTest, ValidTextsConvertBothWays) {
  struct Case {
    const char* name;
    // A std::string keeps its length, so the row with a zero inside passes all 3 bytes instead of
    // ending at the first.
    std::string utf8;
    std::u16string utf16;
  };
  const Case kCases[] = {
      {"empty", "", u""},
      {"ASCII", "Greet", u"Greet"},
      {"two-byte sequences", "Gr\xC3\xBC\xC3\x9F", u"Grüß"},
      {"three-byte sequence", "\xE2\x82\xAC", u"\u20AC"},
      {"four-byte sequence, a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a zero unit inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"the highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::u16string utf16;
    EXPECT_TRUE(component::Utf8ToUtf16(c.utf8.data(), c.utf8.size(), &utf16));
    EXPECT_EQ(utf16, c.utf16) << Units(utf16);
    std::string utf8;
    EXPECT_TRUE(component::Utf16ToUtf8(c.utf16.data(), c.utf16.size(), &utf8));
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_EQ(component::ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(component::ToUtf8(c.utf16), c.utf8);
  }
}

TEST(TextHelpersTest, InvalidUtf8IsRefused) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string before;
  };
  // Decoded without checks, the second to fifth rows would give U+0000, U+002F, U+D800 and
  // U+110000. The literal for the missing continuation is split because the compiler would read
  // "\xC3a" as the single hex escape \xC3A.
  const Case kCases[] = {
      {"lone continuation byte", "a\x80", u"a"},
      {"overlong two-byte form", "\xC0\x80", u""},
      {"overlong three-byte form", "\xE0\x80\xAF", u""},
      {"encoded surrogate", "\xED\xA0\x80", u""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u""},
      {"cut-off sequence", "ab\xE2\x82", u"ab"},
      {"missing continuation",
       "\xC3"
       "a",
       u""},
      {"byte FF", "\xFF", u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The old content shows that the output is replaced even when the very first byte is bad.
    std::u16string utf16 = u"old";
    EXPECT_FALSE(component::Utf8ToUtf16(c.utf8.data(), c.utf8.size(), &utf16));
    EXPECT_EQ(utf16, c.before) << Units(utf16);
  }
}

TEST(TextHelpersTest, UnpairedSurrogatesAreRefused) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string before;
  };
  const Case kCases[] = {
      {"high surrogate at the end", u"a\xD83D", "a"},
      {"high surrogate before a letter", u"\xD83Dx", ""},
      {"lone low surrogate", u"ab\xDE00", "ab"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string utf8 = "old";
    EXPECT_FALSE(component::Utf16ToUtf8(c.utf16.data(), c.utf16.size(), &utf8));
    EXPECT_EQ(utf8, c.before);
  }
}

TEST(TextHelpersTest, LengthAndNullTexts) {
  EXPECT_EQ(component::TextLength(nullptr), 0u);
  EXPECT_EQ(component::TextLength(u""), 0u);
  EXPECT_EQ(component::TextLength(u"Grüß"), 4u);
  EXPECT_EQ(component::ToUtf8(static_cast<const char16_t*>(nullptr)), "");
  EXPECT_EQ(component::ToUtf8(u"Läuft"), "L\xC3\xA4uft");
}

TEST(TextHelpersTest, NamesCompareWithoutCase) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equal;
  };
  // The signs × and ÷ lie 0x20 apart like the letter pairs around them, yet are no letters and
  // must stay different. Ÿ (U+0178) and ÿ (U+00FF) do not share that distance but must match,
  // while ß is not expanded to SS.
  const Case kCases[] = {
      {u"Greet", u"greet", true},   {u"GREET", u"Greet", true},
      {u"Läuft", u"LÄUFT", true},   {u"ÀÉÎÕÜÝÞ", u"àéîõüýþ", true},
      {u"ŽŁŐ", u"žłő", true},       {u"Ÿ", u"ÿ", true},
      {u"İ", u"i", true},           {u"ΑΒΓΣΩ", u"αβγσω", true},
      {u"ПРИВЕТ", u"привет", true}, {u"ЁЇ", u"ёї", true},
      {u"Greet", u"Greets", false}, {u"Greets", u"Greet", false},
      {u"Wert", u"Wort", false},    {u"×", u"÷", false},
      {u"ß", u"SS", false},         {nullptr, u"", true},
      {nullptr, nullptr, true},     {u"a", nullptr, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(component::ToUtf8(c.a) + " / " + component::ToUtf8(c.b));
    EXPECT_EQ(component::EqualNames(c.a, c.b), c.equal);
    EXPECT_EQ(component::EqualNames(c.b, c.a), c.equal);
  }
}

// Folding is a mapping onto the small letters: folding twice changes nothing, and every unit
// outside the letter blocks stays as it is.
TEST(TextHelpersTest, FoldingIsStable) {
  // The counter is wider than char16_t, which would wrap from 0xFFFF to 0 and never end the loop.
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    const char16_t unit = static_cast<char16_t>(u);
    const char16_t folded = component::FoldCase(unit);
    ASSERT_EQ(component::FoldCase(folded), folded) << u;
    // Surrogates lie in this range too, so folding unit by unit leaves surrogate pairs intact.
    if (u >= 0x500) {
      ASSERT_EQ(folded, unit) << u;
    }
  }
}

}  // namespace
