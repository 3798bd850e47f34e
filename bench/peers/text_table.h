// A table of texts printed as aligned plain text or as Markdown.
#ifndef EXTRUN_BENCH_PEERS_TEXT_TABLE_H_
#define EXTRUN_BENCH_PEERS_TEXT_TABLE_H_

#include <ostream>
#include <string>
#include <vector>

namespace bench::peers {

struct TextTable {
  std::vector<std::string> header;
  // Each as long as the header.
  std::vector<std::vector<std::string>> rows;
};

// Columns padded to their widest cell (counted in characters, not bytes), two spaces apart.
void PrintPlain(const TextTable& table, std::ostream& out);
void PrintMarkdown(const TextTable& table, std::ostream& out);

}  // namespace bench::peers

#endif  // EXTRUN_BENCH_PEERS_TEXT_TABLE_H_
