/*
 * Checks the value notation through ParseValue and FormatValue, with one table of cases for each
 * test. The first table covers reading, the second the error texts, and the third printing
 * followed by reading the printed text again. The helpers Date and Bytes build the expected values
 * directly, so that the parser is not checked against itself.
 */
#include "tool/value_notation.h"

#include <gtest/gtest.h>

#include "tool/tool_error.h"

namespace tool {
namespace {

// No field is checked here, which lets a case hold a date that the notation cannot express, such
// as year 10000.
values::Message Date(int year, int month, int day, int hour, int minute, int second) {
  return values::Message{{"date",
                          {{"year", year},
                           {"month", month},
                           {"day", day},
                           {"hour", hour},
                           {"minute", minute},
                           {"second", second}}}};
}

values::Message Bytes(values::Bytes bytes) { return values::ByteString(std::move(bytes)); }

TEST(ValueNotationTest, ParsesJsonAndWords) {
  struct Case {
    const char* name;
    const char* text;
    values::Message value;
  };
  // The two base64 cases give the same four bytes, with "+" and padding in one and "-" without
  // padding in the other. The last three cases fix what is not a word: an escaped text, a text
  // with an unknown word, and an object key.
  const Case cases[] = {
      {"integer", "-5", -5},
      {"text", "\"World\"", "World"},
      {"array", "[1, \"a\", null]", values::Message::array({1, "a", nullptr})},
      {"date with time", "@date:2024-01-15T10:30:05", Date(2024, 1, 15, 10, 30, 5)},
      {"date with a space", "@date:2024-01-15 10:30:05", Date(2024, 1, 15, 10, 30, 5)},
      {"date alone", "@date:1999-12-31", Date(1999, 12, 31, 0, 0, 0)},
      {"hex", "@hex:DEadbe", Bytes({0xDE, 0xAD, 0xBE})},
      {"empty hex", "@hex:", Bytes({})},
      {"base64 padded", "@base64:3q2+7w==", Bytes({0xDE, 0xAD, 0xBE, 0xEF})},
      {"base64 url alphabet unpadded", "@base64:3q2-7w", Bytes({0xDE, 0xAD, 0xBE, 0xEF})},
      {"words inside JSON", "[\"@hex:01\", {\"d\": \"@date:2000-02-29\"}]",
       values::Message::array({Bytes({1}), {{"d", Date(2000, 2, 29, 0, 0, 0)}}})},
      {"escaped text", "\"@@hex:01\"", "@hex:01"},
      {"other @ text stays", "\"@home\"", "@home"},
      {"object keys stay", "{\"@hex:01\": 1}", values::Message{{"@hex:01", 1}}},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure's message, as all the cases share one EXPECT line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseValue(c.text), c.value);
  }
}

TEST(ValueNotationTest, RefusesMalformedValuesSayingWhy) {
  struct Case {
    const char* text;
    // A part the message must contain, not the whole of it, so a case may leave out the longer
    // hints.
    const char* error;
  };
  // "@date:2024-1-15" fails by its length of 9 and gets the hint about the form, while
  // "@date:2024-13-01" has the right form and fails on its month. The last case shows that a word
  // inside JSON keeps its own error.
  const Case cases[] = {
      {"World", "not a JSON value: World (write a text in double quotes"},
      {"@home", "not a value: @home (the words are @date:, @hex: and @base64:)"},
      {"@date:2024-13-01", "not a date: @date:2024-13-01 (a field is out of range)"},
      {"@date:2024-1-15", "not a date: @date:2024-1-15 (write @date:YYYY-MM-DD"},
      {"@date:2024-01-15T25:00:00", "(a field is out of range)"},
      {"@hex:ABC", "not binary data: @hex:ABC (an odd number of hex digits)"},
      {"@hex:XY", "not binary data: @hex:XY (not a hex digit)"},
      {"@base64:A", "not binary data: @base64:A (not base64)"},
      {"[\"@date:soon\"]", "not a date: @date:soon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseValue(c.text);
      // Reached only when nothing was thrown. The failure is recorded and the remaining cases
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (const ToolError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
  }
}

TEST(ValueNotationTest, PrintsWhatItReadsBack) {
  struct Case {
    const char* name;
    values::Message value;
    const char* text;
  };
  // The last two cases look like dates but have no word, one for its year and one for its missing
  // fields, so they must come out as plain JSON. The JSON texts expect an object's keys in
  // alphabetical order, not in the order Date lists them.
  const Case cases[] = {
      {"date", Date(2024, 3, 1, 10, 30, 5), "@date:2024-03-01T10:30:05"},
      {"binary object", values::Message{{"binary", Bytes({0x10, 0xFF})}}, "@hex:10FF"},
      {"byte string", Bytes({0}), "@hex:00"},
      {"text", "Grüße", "\"Grüße\""},
      {"text that looks like a word", "@hex:00", "\"@@hex:00\""},
      {"text with two @", "@@x", "\"@@@x\""},
      {"nested",
       values::Message::array({Bytes({1}), Date(2000, 1, 1, 0, 0, 0), values::Message::object()}),
       "[\"@hex:01\",\"@date:2000-01-01T00:00:00\",{}]"},
      {"date out of the word's range", Date(10000, 1, 1, 0, 0, 0),
       "{\"date\":{\"day\":1,\"hour\":0,\"minute\":0,\"month\":1,\"second\":0,\"year\":10000}}"},
      {"date with a member missing", values::Message{{"date", {{"year", 2024}}}},
       "{\"date\":{\"year\":2024}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = FormatValue(c.value);
    EXPECT_EQ(text, c.text);
    // A byte string comes back as a byte string, never as the {"binary"} object.
    values::Message expected = c.value;
    // Unwraps only a value that is itself the {"binary"} object; the nested case holds a bare byte
    // string and needs no such step.
    if (expected.is_object() && expected.contains("binary")) expected = expected["binary"];
    EXPECT_EQ(ParseValue(text), expected);
  }
}

}  // namespace
}  // namespace tool
