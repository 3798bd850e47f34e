/*
 * Checks the table layout on whole expected lines: widths counted in characters, the first column
 * aligned right, and cells measured in their escaped form.
 */
#include "tool/text_table.h"

#include <gtest/gtest.h>

namespace tool {
namespace {

TEST(ToolTextTableTest, LinesUpColumnsByCharactersNotBytes) {
  // Seven bytes, as ü and ß take two each, but five columns.
  EXPECT_EQ(DisplayWidth("Grüße"), 5u);
  // Only the first column has a flag, so the others fall back to left alignment.
  const std::vector<std::string> lines = FormatTable(
      {{"No", "Name", "Alias"}, {"0", "Greeting", "Gruß"}, {"12", "Läuft", ""}}, {true}, 2);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "  No  Name      Alias",
                       "   0  Greeting  Gruß",
                       "  12  Läuft",
                   }));
}

// A component's name with control characters is lined up as it is printed, escaped.
TEST(ToolTextTableTest, EscapesControlCharactersOfCells) {
  const std::vector<std::string> lines =
      FormatTable({{"No", "Name"}, {"0", "Go\x1b[2J\nNext"}, {"1", "Stop"}}, {true}, 2);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "  No  Name",
                       "   0  Go\\x1b[2J\\nNext",
                       "   1  Stop",
                   }));
}

}  // namespace
}  // namespace tool
