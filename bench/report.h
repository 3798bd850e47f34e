// The table the benchmark prints: one row per figure, host and floor side by side.
#ifndef EXTRUN_BENCH_REPORT_H_
#define EXTRUN_BENCH_REPORT_H_

#include <ostream>
#include <string>
#include <vector>

namespace bench {

struct Row {
  std::string measure;
  std::string host;
  std::string floor;
  std::string ratio;
  std::string target;
  // "yes", "no", or empty for a figure without a target.
  std::string met;
};

class Report {
 public:
  void Add(Row row) { rows.push_back(std::move(row)); }
  // A row for a benchmark that could not run to its end; marks the whole run failed.
  void AddFailure(const std::string& benchmark, const std::string& reason);
  // A line printed under the table.
  void Note(std::string text) { notes.push_back(std::move(text)); }
  bool Failed() const { return failed; }

  // A Markdown table, then the notes.
  void Print(std::ostream& out) const;

 private:
  std::vector<Row> rows;
  std::vector<std::string> notes;
  bool failed = false;
};

// Number formatting for the table: `digits` significant digits, no exponent.
std::string Fixed(double value, int digits = 3);
// Nanoseconds as "12.3 µs", "4.56 ms" and so on.
std::string Duration(double nanoseconds);
std::string Ratio(double ratio);
std::string Verdict(bool met);

// The row comparing the cost per item at a large count with that at a small one (target: at
// most 1.5 x). A cost at the small count that is not above zero was lost in the noise of the
// run; the row then says so instead of giving a ratio.
Row GrowthRow(const std::string& measure, double largePerItem, double smallPerItem);

}  // namespace bench

#endif  // EXTRUN_BENCH_REPORT_H_
