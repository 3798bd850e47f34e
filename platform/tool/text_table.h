// Columns of text lined up for a terminal.
#ifndef EXTRUN_TOOL_TEXT_TABLE_H_
#define EXTRUN_TOOL_TEXT_TABLE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

// The width of UTF-8 text in a terminal, taking every character as one column.
std::size_t DisplayWidth(std::string_view text);

// The rows as lines, each starting with `indent` spaces, columns two spaces apart, every
// column as wide as its widest cell; the columns flagged in `rightAligned` are padded on the
// left. No line ends in spaces. The cells' control characters are escaped (TerminalText).
std::vector<std::string> FormatTable(const std::vector<std::vector<std::string>>& rows,
                                     const std::vector<bool>& rightAligned, std::size_t indent);

}  // namespace tool

#endif  // EXTRUN_TOOL_TEXT_TABLE_H_
