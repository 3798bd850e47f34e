/*
 * Checks the layout with umlauts, whose two bytes must count as one column, a right-aligned first
 * column and an empty last cell that leaves no trailing spaces.
 */
#include "tool/text_table.h"

#include <gtest/gtest.h>

namespace tool {
namespace {

TEST(ToolTextTableTest, LinesUpColumnsByCharactersNotBytes) {
  EXPECT_EQ(DisplayWidth("Grüße"), 5u);
  const std::vector<std::string> lines = FormatTable(
      {{"No", "Name", "Alias"}, {"0", "Greeting", "Gruß"}, {"12", "Läuft", ""}}, {true}, 2);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "  No  Name      Alias",
                       "   0  Greeting  Gruß",
                       "  12  Läuft",
                   }));
}

}  // namespace
}  // namespace tool
