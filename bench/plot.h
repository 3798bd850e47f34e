// The picture beside the table: an SVG drawing of the rows that carry a Figure.
#ifndef EXTRUN_BENCH_PLOT_H_
#define EXTRUN_BENCH_PLOT_H_

#include <string>
#include <vector>

#include "bench/report.h"

namespace bench {

// A self-contained SVG document with up to two charts, each drawn only when the rows give it
// something to show:
// - round trip against payload size, host and floor, both axes logarithmic: the figures that
//   have a payload size and ran unpinned (or under no condition in particular);
// - the figures of one measure under each of its conditions (for example the small call on one
//   CPU, on two, unpinned) as bars, host beside floor.
// Empty when no row has a figure.
std::string PlotSvg(const std::vector<Row>& rows);

}  // namespace bench

#endif  // EXTRUN_BENCH_PLOT_H_
