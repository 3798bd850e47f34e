// The table the benchmark prints: one row per figure, host and floor side by side.
#ifndef EXTRUN_BENCH_REPORT_H_
#define EXTRUN_BENCH_REPORT_H_

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

// The numbers behind a row that compares the host with the floor, for whatever draws them.
struct Figure {
  // What was measured ("small call", "byte string echoed"), without size or condition.
  std::string name;
  // The request's payload in bytes; 0 when the row has none.
  std::size_t payloadSize = 0;
  // Where the processes ran ("one CPU", "two CPUs", "unpinned"); empty for none in particular.
  std::string condition;
  // Medians, in nanoseconds.
  double hostMedian = 0;
  double floorMedian = 0;
};

struct Row {
  std::string measure;
  std::string host;
  std::string floor;
  std::string ratio;
  std::string target;
  // "yes", "no", or empty for a figure without a target.
  std::string met;
  // Set for the rows of host against floor timings.
  std::optional<Figure> figure;
};

class Report {
 public:
  void Add(Row row) { rows.push_back(std::move(row)); }
  // A row for a benchmark that could not run to its end; marks the whole run failed.
  void AddFailure(const std::string& benchmark, const std::string& reason);
  // A line printed under the table.
  void Note(std::string text) { notes.push_back(std::move(text)); }
  bool Failed() const { return failed; }
  const std::vector<Row>& Rows() const { return rows; }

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
