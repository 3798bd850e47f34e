#include "bench/plot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bench {
namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

Row FigureRow(std::string name, std::size_t size, std::string condition, double host,
              double floor) {
  Row row{name + ", " + condition, Duration(host), Duration(floor)};
  row.figure = Figure{std::move(name), size, std::move(condition), host, floor};
  return row;
}

TEST(PlotTest, NothingToDrawWithoutFigures) {
  EXPECT_EQ(PlotSvg({}), "");
  EXPECT_EQ(PlotSvg({Row{"events", "353 k/s", "421 k/s"}}), "");
}

// The full run's figures: the payload chart gets the unpinned ones by size, the bar chart the
// small call in each condition, and the rows without figures change nothing.
TEST(PlotTest, DrawsPayloadsAndConditions) {
  const std::vector<Row> rows = {
      FigureRow("small call", 35, "one CPU", 12e3, 10e3),
      FigureRow("small call", 35, "two CPUs", 20e3, 30e3),
      FigureRow("small call", 35, "unpinned", 43e3, 11e3),
      Row{"events, 8 threads", "353 k/s", "421 k/s"},
      FigureRow("byte string echoed", 16 << 20, "unpinned", 50e6, 7e6),
      FigureRow("byte string echoed", 64 << 10, "unpinned", 200e3, 40e3),
      FigureRow("byte string echoed", 1 << 20, "unpinned", 3e6, 500e3),
  };
  const std::string svg = PlotSvg(rows);
  ASSERT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u) << svg;
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_EQ(Count(svg, "<polyline"), 2u);
  // Four payload sizes, host and floor each.
  EXPECT_EQ(Count(svg, "<circle"), 8u);
  for (const char* label : {"35 B", "64 KiB", "1 MiB", "16 MiB", "one CPU", "two CPUs", "unpinned",
                            "43.0 µs", "50.0 ms", "0.67 x"}) {
    SCOPED_TRACE(label);
    EXPECT_NE(svg.find(std::string(">") + label + "<"), std::string::npos);
  }
  // Two legends with a host and a floor swatch each, six bars.
  EXPECT_EQ(Count(svg, "<rect"), 1u + 4u + 6u);
}

TEST(PlotTest, OneChartWhenTheRunHasOnlyOneKind) {
  const std::string payloadOnly =
      PlotSvg({FigureRow("small call", 35, "", 43e3, 11e3),
               FigureRow("byte string echoed", 16 << 20, "", 50e6, 7e6)});
  EXPECT_NE(payloadOnly.find("Round trip against payload size"), std::string::npos);
  EXPECT_EQ(payloadOnly.find("by CPU placement"), std::string::npos);
  EXPECT_EQ(Count(payloadOnly, "<circle"), 4u);

  // One condition is not a comparison of conditions, and a pinned call is not on the payload
  // chart.
  const std::string single = PlotSvg({FigureRow("small call", 35, "one CPU", 12e3, 10e3)});
  EXPECT_EQ(single, "");
}

TEST(PlotTest, TextIsEscaped) {
  const std::string svg = PlotSvg({FigureRow("a<b & \"c\"", 35, "one CPU", 1e3, 2e3),
                                   FigureRow("a<b & \"c\"", 35, "x<y", 1e3, 2e3)});
  EXPECT_NE(svg.find("a&lt;b &amp; &quot;c&quot;"), std::string::npos);
  EXPECT_NE(svg.find(">x&lt;y<"), std::string::npos);
  EXPECT_EQ(svg.find("a<b"), std::string::npos);
}

}  // namespace
}  // namespace bench
