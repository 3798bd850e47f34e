/*
 * Lays out rows of cells as aligned lines in two passes over escaped copies: the first finds the
 * widest cell of each column, the second pads every cell to that width. Escaping comes before
 * measuring, so the widths fit what is printed.
 */
#include "tool/text_table.h"

#include <algorithm>

#include "tool/terminal_text.h"

namespace tool {

std::size_t DisplayWidth(std::string_view text) {
  // Continuation bytes (10xxxxxx) add no column.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // For example, ü is C3 BC: C3 counts, BC masks to 80 and does not.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::vector<std::string> FormatTable(const std::vector<std::vector<std::string>>& rows,
                                     const std::vector<bool>& rightAligned, std::size_t indent) {
  // Cells hold names a component gave: each is measured and printed escaped, on its line.
  std::vector<std::vector<std::string>> shown = rows;
  for (std::vector<std::string>& row : shown) {
    for (std::string& cell : row) cell = TerminalText(cell);
  }
  std::vector<std::size_t> widths;
  for (const std::vector<std::string>& row : shown) {
    // Rows may differ in length; the longest one sets the number of columns.
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], DisplayWidth(row[column]));
    }
  }
  std::vector<std::string> lines;
  for (const std::vector<std::string>& row : shown) {
    std::string line(indent, ' ');
    for (std::size_t column = 0; column < row.size(); ++column) {
      // Cannot wrap below zero, since the width is the maximum over these same cells.
      const std::string padding(widths[column] - DisplayWidth(row[column]), ' ');
      const bool right = column < rightAligned.size() && rightAligned[column];
      if (column > 0) line += "  ";
      line += right ? padding + row[column] : row[column] + padding;
    }
    // If the line is all spaces, npos + 1 is 0 and the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace tool
