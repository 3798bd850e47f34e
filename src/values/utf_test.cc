/*
 * Checks the strict conversions between UTF-8 and UTF-16, first on a table of texts held in both
 * forms, then on malformed input and on the edges of the pointer forms. Output strings start with
 * old content such as "keep", which tells replaced, extended and untouched output apart. Errors
 * must arrive as lib_exception with the exact text of the conversion library, so a change of its
 * messages shows up here.
 */
#include "values/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/lib_exception.h"

namespace values {
namespace {

// "h", "e" with an acute accent, "llo": five characters, six UTF-8 bytes.
const std::string kAccented = "h\xC3\xA9llo";
// "a" and U+1F600, which takes a surrogate pair.
const std::string kNonBmp = "a\xF0\x9F\x98\x80";

struct TextCase {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

// U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give the lead 0xD83D and its lower
// ten, 0x200, the trail 0xDE00. The embedded zero needs the explicit length 3, or the strings
// would end after "a".
const std::vector<TextCase> kTexts = {
    {"empty", "", u""},
    {"ascii", "abc", u"abc"},
    {"accented", kAccented, u"h\u00E9llo"},
    {"non-BMP as a surrogate pair", kNonBmp, {u'a', char16_t(0xD83D), char16_t(0xDE00)}},
    {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
};

TEST(UtfTest, ConvertsBothWays) {
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(c.name);
    std::u16string utf16 = u"old";
    Utf8ToUtf16(c.utf8, utf16);
    EXPECT_EQ(utf16, c.utf16);
    std::string utf8 = "old";
    Utf16ToUtf8(c.utf16, utf8);
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8);
  }
  EXPECT_EQ(ToUtf16(kNonBmp).size(), 3u);
}

TEST(UtfTest, AppendKeepsWhatWasThere) {
  std::u16string utf16 = u"x";
  Utf8ToUtf16(kAccented, utf16, true);
  EXPECT_EQ(utf16, u"xh\u00E9llo");
  std::string utf8 = "x";
  Utf16ToUtf8(u"\u00E9", utf8, true);
  EXPECT_EQ(utf8, "x\xC3\xA9");
}

struct InvalidCase {
  const char* name;
  std::string utf8;
  const char* message;
};

TEST(UtfTest, InvalidUtf8RaisesTheLibraryTextAndLeavesOutputAlone) {
  // The message depends on where decoding fails. ED A0 80 has a proper shape but decodes to the
  // surrogate 0xD800, and F4 90 80 80 to 0x110000, one past the last code point, so both are
  // invalid code points; C0 AF spends two bytes on 0x2F.
  const std::vector<InvalidCase> cases = {
      {"stray continuation byte", "a\x80", "Invalid UTF-8"},
      {"byte never used", "\xFF", "Invalid UTF-8"},
      {"overlong slash", "\xC0\xAF", "Invalid UTF-8"},
      {"cut-off sequence", "a\xC3", "Not enough space"},
      {"encoded surrogate", "\xED\xA0\x80", "Invalid code point"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "Invalid code point"},
  };
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both modes are tried because they protect `out` differently: one fills a fresh string and
    // swaps it in, the other appends in place and cuts the tail off.
    for (bool append : {false, true}) {
      std::u16string out = u"keep";
      try {
        Utf8ToUtf16(c.utf8, out, append);
        ADD_FAILURE() << "no exception";
      } catch (const lib_exception& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
      // For "a\xC3" in append mode the "a" was already added when the error came, so it has to be
      // removed again.
      EXPECT_EQ(out, u"keep");
    }
  }
}

TEST(UtfTest, UnpairedSurrogatesRaiseInvalidUtf16) {
  const std::vector<std::pair<const char*, std::u16string>> cases = {
      {"lone lead at the end", {u'a', char16_t(0xD800)}},
      {"lone trail", {char16_t(0xDC00), u'a'}},
      {"lead before a plain unit", {char16_t(0xD800), u'a'}},
  };
  for (const auto& [name, units] : cases) {
    SCOPED_TRACE(name);
    for (bool append : {false, true}) {
      std::string out = "keep";
      try {
        Utf16ToUtf8(units, out, append);
        ADD_FAILURE() << "no exception";
      } catch (const lib_exception& e) {
        EXPECT_STREQ(e.what(), "Invalid UTF-16");
      }
      EXPECT_EQ(out, "keep");
    }
  }
}

TEST(UtfTest, CountedFrontEnd) {
  // There is no closing zero, so only the count bounds the reading.
  const char16_t units[] = {u'a', 0, u'b', u'c'};
  std::string out = "keep";
  Utf16ToUtf8(units, 0, out);
  EXPECT_EQ(out, "keep");
  Utf16ToUtf8(units, -1, out);
  EXPECT_EQ(out, "keep");
  Utf16ToUtf8(nullptr, 3, out);
  EXPECT_EQ(out, "keep");
  Utf16ToUtf8(units, 3, out);
  EXPECT_EQ(out, std::string("a\0b", 3));
  Utf16ToUtf8(units + 2, 2, out, true);
  EXPECT_EQ(out, std::string("a\0bbc", 5));
}

TEST(UtfTest, TerminatedFrontEnd) {
  std::string out = "keep";
  Utf16ToUtf8(static_cast<const char16_t*>(nullptr), out);
  EXPECT_EQ(out, "keep");
  Utf16ToUtf8(u"ab\0cd", out);
  EXPECT_EQ(out, "ab");
  // An empty text replaces the old content, unlike the null pointer above, which leaves it.
  Utf16ToUtf8(u"", out);
  EXPECT_EQ(out, "");
}

TEST(UtfTest, DecodesIntoARawBuffer) {
  // One unit per UTF-8 byte is always enough room: here five are reserved and three used.
  std::u16string buffer(kNonBmp.size(), u'#');
  ASSERT_EQ(Utf8ToUtf16Units(kNonBmp, buffer.data()), 3u);
  EXPECT_EQ(buffer.substr(0, 3), ToUtf16(kNonBmp));
  EXPECT_THROW(Utf8ToUtf16Units("\xFF", buffer.data()), lib_exception);
}

TEST(UtfTest, ExceptionTexts) {
  EXPECT_STREQ(invalid_args().what(), "Invalid arguments");
  const conversion_error error("Invalid arguments");
  const lib_exception& base = error;
  EXPECT_STREQ(base.what(), "Invalid arguments");
}

}  // namespace
}  // namespace values
