/*
 * Collects result rows and notes, prints them as a Markdown table, and formats the numbers in its
 * cells; Duration and Ratio both rest on Fixed.
 */
#include "bench/report.h"

#include <cmath>
#include <cstdio>

namespace bench {

void Report::AddFailure(const std::string& benchmark, const std::string& reason) {
  failed = true;
  rows.push_back({benchmark, "FAILED: " + reason, "", "", "", ""});
}

void Report::Print(std::ostream& out) const {
  out << "| measure | host | floor | ratio | target | met |\n";
  out << "| --- | --- | --- | --- | --- | --- |\n";
  for (const Row& row : rows) {
    out << "| " << row.measure << " | " << row.host << " | " << row.floor << " | " << row.ratio
        << " | " << row.target << " | " << row.met << " |\n";
  }
  if (!notes.empty()) out << "\n";
  for (const std::string& note : notes) out << "- " << note << "\n";
}

std::string Fixed(double value, int digits) {
  const double magnitude = std::fabs(value);
  int decimals = digits - 1;
  // Each digit before the point costs a decimal: 43 has two, so three digits give "43.0". Below 1
  // the decimals stay at two, so 0.0123 prints as "0.01".
  if (magnitude >= 1) decimals = digits - 1 - static_cast<int>(std::floor(std::log10(magnitude)));
  if (decimals < 0) decimals = 0;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Duration(double nanoseconds) {
  // The unit is chosen before rounding, so 999.9 gives "1000 ns".
  if (nanoseconds >= 1e9) return Fixed(nanoseconds / 1e9) + " s";
  if (nanoseconds >= 1e6) return Fixed(nanoseconds / 1e6) + " ms";
  if (nanoseconds >= 1e3) return Fixed(nanoseconds / 1e3) + " µs";
  return Fixed(nanoseconds) + " ns";
}

std::string Ratio(double ratio) { return Fixed(ratio) + " x"; }

std::string Verdict(bool met) { return met ? "yes" : "no"; }

Row GrowthRow(const std::string& measure, double largePerItem, double smallPerItem) {
  Row row{measure, Duration(largePerItem) + " vs " + Duration(smallPerItem)};
  row.target = "≤ 1.5 x";
  // Tested before the division, which would otherwise give an infinite or negative ratio.
  if (smallPerItem <= 0) {
    row.ratio = "(noise)";
    row.met = "unclear";
  } else {
    row.ratio = Ratio(largePerItem / smallPerItem);
    row.met = Verdict(largePerItem / smallPerItem <= 1.5);
  }
  return row;
}

}  // namespace bench
