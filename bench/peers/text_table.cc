/*
 * Prints a table either as padded columns or as Markdown. Plain output takes two passes, one to
 * find each column's width and one to print the rows with it. Markdown needs no widths, so its
 * cells are written as they are.
 */
#include "bench/peers/text_table.h"

#include <algorithm>
#include <cstddef>

namespace bench::peers {
namespace {

// Characters of UTF-8 text: the bytes that do not continue a character.
std::size_t Width(const std::string& text) {
  // "µs" is three bytes, but the second has the top bits 10 and is skipped, giving 2.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void PrintRow(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths,
              std::ostream& out) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out << "  ";
    out << cells[i];
    // The last cell gets no padding, so lines have no trailing fill. Each width must be at least
    // its cell's, or the unsigned subtraction would wrap.
    if (i + 1 < cells.size()) out << std::string(widths[i] - Width(cells[i]), ' ');
  }
  out << "\n";
}

void PrintMarkdownRow(const std::vector<std::string>& cells, std::ostream& out) {
  out << "|";
  for (const std::string& cell : cells) out << " " << cell << " |";
  out << "\n";
}

}  // namespace

void PrintPlain(const TextTable& table, std::ostream& out) {
  std::vector<std::size_t> widths(table.header.size(), 0);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    widths[i] = Width(table.header[i]);
    // Indexes each row by header column, so a shorter row would be read past its end.
    for (const auto& row : table.rows) widths[i] = std::max(widths[i], Width(row[i]));
  }
  PrintRow(table.header, widths, out);
  for (const auto& row : table.rows) PrintRow(row, widths, out);
}

void PrintMarkdown(const TextTable& table, std::ostream& out) {
  PrintMarkdownRow(table.header, out);
  PrintMarkdownRow(std::vector<std::string>(table.header.size(), "---"), out);
  for (const auto& row : table.rows) PrintMarkdownRow(row, out);
}

}  // namespace bench::peers
