/*
 * Turns the rows that carry a Figure into one SVG document. PlotSvg filters the rows twice, once
 * for each chart, and gives each selection that is not empty a Panel, stacked from top to bottom.
 * The two draw functions map sizes and times to pixels inside their Panel and append elements to
 * one shared Svg, which is wrapped into a document at the end. Pixel y grows downwards, so larger
 * times get smaller y values, and later elements are painted over earlier ones. The draw functions
 * read the first figure without a check, so they must not get an empty list.
 */
#include "bench/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace bench {
namespace {

constexpr double kWidth = 760;
constexpr double kLeft = 80;
// The right margin holds the legend, which leaves 760 - 80 - 150 = 530 for the plot itself.
constexpr double kRight = 150;
constexpr double kPlotHeight = 260;
constexpr double kTop = 50;
// Has to hold the lowest text under a plot, the axis caption 40 below its bottom edge.
constexpr double kBottom = 60;
constexpr const char* kHostColour = "#c0392b";
constexpr const char* kFloorColour = "#2471a3";

// Works character by character on the input, so the ampersand of an inserted entity is not escaped
// again: "a<b" becomes "a&lt;b".
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// "35 B", "64 KiB", "16 MiB".
std::string Size(std::size_t bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  // Stopping at unit 3 keeps the index inside the table; larger values stay in GiB.
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  // Whole values print without decimals: 65536 gives "64 KiB", while 1536 gives "1.50 KiB".
  if (value == std::floor(value))
    return std::to_string(static_cast<long>(value)) + " " + units[unit];
  return Fixed(value) + " " + units[unit];
}

// One chart's frame in the document: its place and its height.
struct Panel {
  double top = 0;
  double left = kLeft;
  double width = kWidth - kLeft - kRight;
  double height = kPlotHeight;
  // The y of the horizontal axis, numerically the largest in the plot.
  double Bottom() const { return top + height; }
};

// Collects elements as text in the order of the calls. Only the content passed to Text is escaped;
// styles, attributes and colours go into the tags as they are, so callers must pass valid
// attribute text.
class Svg {
 public:
  void Line(double x1, double y1, double x2, double y2, const std::string& style) {
    body << "<line x1=\"" << Number(x1) << "\" y1=\"" << Number(y1) << "\" x2=\"" << Number(x2)
         << "\" y2=\"" << Number(y2) << "\" style=\"" << style << "\"/>\n";
  }
  void Text(double x, double y, const std::string& text, const std::string& attributes = "") {
    body << "<text x=\"" << Number(x) << "\" y=\"" << Number(y) << "\" " << attributes << ">"
         << Escaped(text) << "</text>\n";
  }
  void Circle(double x, double y, const char* colour) {
    body << "<circle cx=\"" << Number(x) << "\" cy=\"" << Number(y) << "\" r=\"4\" fill=\""
         << colour << "\"/>\n";
  }
  void Rect(double x, double y, double width, double height, const char* colour) {
    body << "<rect x=\"" << Number(x) << "\" y=\"" << Number(y) << "\" width=\"" << Number(width)
         << "\" height=\"" << Number(height) << "\" fill=\"" << colour << "\"/>\n";
  }
  // Joins the points in the order given, so the caller has to sort them by x for a line that does
  // not double back.
  void Polyline(const std::vector<std::pair<double, double>>& points, const char* colour) {
    body << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"2\" points=\"";
    for (const auto& [x, y] : points) body << Number(x) << "," << Number(y) << " ";
    body << "\"/>\n";
  }
  // Sits in the right margin, 20 beyond the plot, so it cannot cover any data.
  void Legend(const Panel& panel) {
    const double x = panel.left + panel.width + 20;
    Rect(x, panel.top + 10, 14, 14, kHostColour);
    Text(x + 20, panel.top + 22, "extrun");
    Rect(x, panel.top + 34, 14, 14, kFloorColour);
    Text(x + 20, panel.top + 46, "floor (raw socket)");
  }
  void Title(const Panel& panel, const std::string& title) {
    Text(panel.left, panel.top - 18, title, "font-size=\"15\" font-weight=\"bold\"");
  }
  // The root element states the height, which is known only after the last panel is placed; that
  // is why the elements are buffered. The white rectangle comes first so that it lies beneath
  // everything.
  std::string Document(double height) const {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Number(kWidth) << "\" height=\""
        << Number(height) << "\" viewBox=\"0 0 " << Number(kWidth) << " " << Number(height)
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << body.str() << "</svg>\n";
    return out.str();
  }

 private:
  std::ostringstream body;
};

// The figures of the payload chart: unpinned or unconditioned, with a size, by size.
std::vector<Figure> PayloadFigures(const std::vector<Row>& rows) {
  std::vector<Figure> figures;
  for (const Row& row : rows) {
    // Size 0 means that the row has no payload, and it has no place on a logarithmic axis.
    if (!row.figure || row.figure->payloadSize == 0) continue;
    if (!row.figure->condition.empty() && row.figure->condition != "unpinned") continue;
    // The time axis is logarithmic too, so both medians must be above zero.
    if (row.figure->hostMedian <= 0 || row.figure->floorMedian <= 0) continue;
    figures.push_back(*row.figure);
  }
  // The chart takes its size range from the first and last figure and draws its lines in this
  // order. Figures of equal size keep the order of the rows.
  std::stable_sort(figures.begin(), figures.end(),
                   [](const Figure& a, const Figure& b) { return a.payloadSize < b.payloadSize; });
  return figures;
}

// The figures of the first measure that ran under more than one condition, in the rows' order.
std::vector<Figure> ConditionFigures(const std::vector<Row>& rows) {
  // The first pass gathers the distinct conditions of each measure, because the second must know
  // whether a measure has two of them before it takes its first row. A condition that occurs twice
  // counts once.
  std::map<std::string, std::set<std::string>> conditions;
  for (const Row& row : rows) {
    if (row.figure && !row.figure->condition.empty()) {
      conditions[row.figure->name].insert(row.figure->condition);
    }
  }
  std::vector<Figure> figures;
  for (const Row& row : rows) {
    if (!row.figure || row.figure->condition.empty()) continue;
    if (conditions[row.figure->name].size() < 2) continue;
    // The first figure taken settles the measure. Later measures are skipped even if they ran
    // under several conditions, as the chart has a single title and time scale.
    if (!figures.empty() && figures.front().name != row.figure->name) continue;
    figures.push_back(*row.figure);
  }
  return figures;
}

// Round trip against payload size, log-log, with every point labelled with its time.
void DrawPayloadChart(Svg& svg, const Panel& panel, const std::vector<Figure>& figures) {
  double lowTime = figures.front().hostMedian;
  double highTime = lowTime;
  for (const Figure& figure : figures) {
    lowTime = std::min({lowTime, figure.hostMedian, figure.floorMedian});
    highTime = std::max({highTime, figure.hostMedian, figure.floorMedian});
  }
  // The axis spans whole decades: times from 11 µs to 50 ms give 4 to 8, that is 10 µs to 100 ms.
  // The upper end is at least one decade above the lower, or times that all equal 1000 ns would
  // make y divide by zero.
  const double lowDecade = std::floor(std::log10(lowTime));
  const double highDecade = std::max(lowDecade + 1, std::ceil(std::log10(highTime)));
  const double lowSize = std::log2(static_cast<double>(figures.front().payloadSize));
  const double highSize = std::log2(static_cast<double>(figures.back().payloadSize));
  const auto x = [&](std::size_t size) {
    // With a single size the formula below would divide zero by zero, so the point goes to the
    // middle.
    if (highSize == lowSize) return panel.left + panel.width / 2;
    // Keeps 20 free at either side. With sizes from 64 KiB to 16 MiB the exponents are 16 to 24,
    // so 1 MiB (20) lands halfway, at 80 + 20 + 490 / 2 = 345.
    return panel.left + 20 +
           (panel.width - 40) * (std::log2(static_cast<double>(size)) - lowSize) /
               (highSize - lowSize);
  };
  // Subtracts from the bottom because y grows downwards. On decades 4 to 8, 100 µs lies a quarter
  // of the way up, 65 of 260.
  const auto y = [&](double nanos) {
    return panel.Bottom() -
           panel.height * (std::log10(nanos) - lowDecade) / (highDecade - lowDecade);
  };

  svg.Title(panel, "Round trip against payload size (median, log scales)");
  for (double decade = lowDecade; decade <= highDecade; ++decade) {
    const double at = y(std::pow(10, decade));
    svg.Line(panel.left, at, panel.left + panel.width, at, "stroke:#ddd");
    // Text is placed by its baseline; the extra 4 centres the label on its grid line.
    svg.Text(panel.left - 8, at + 4, Duration(std::pow(10, decade)), "text-anchor=\"end\"");
  }
  // A set, so that two figures of the same size share one grid line and one label.
  std::set<std::size_t> sizes;
  for (const Figure& figure : figures) sizes.insert(figure.payloadSize);
  for (const std::size_t size : sizes) {
    svg.Line(x(size), panel.top, x(size), panel.Bottom(), "stroke:#eee");
    svg.Text(x(size), panel.Bottom() + 18, Size(size), "text-anchor=\"middle\"");
  }
  // The axes follow the grid so that their darker lines cover the pale ones at the same place.
  svg.Line(panel.left, panel.Bottom(), panel.left + panel.width, panel.Bottom(), "stroke:#333");
  svg.Line(panel.left, panel.top, panel.left, panel.Bottom(), "stroke:#333");
  svg.Text(panel.left + panel.width / 2, panel.Bottom() + 40, "payload of the request",
           "text-anchor=\"middle\"");

  std::vector<std::pair<double, double>> host;
  std::vector<std::pair<double, double>> floor;
  for (const Figure& figure : figures) {
    host.emplace_back(x(figure.payloadSize), y(figure.hostMedian));
    floor.emplace_back(x(figure.payloadSize), y(figure.floorMedian));
  }
  svg.Polyline(host, kHostColour);
  svg.Polyline(floor, kFloorColour);
  for (const Figure& figure : figures) {
    const double at = x(figure.payloadSize);
    // The higher point's label above it, the lower one's below; in the right half of the chart
    // the labels end at the point, so that they stay inside.
    const bool hostAbove = figure.hostMedian >= figure.floorMedian;
    const bool right = at > panel.left + panel.width / 2;
    const double labelX = right ? at - 6 : at + 6;
    const std::string anchor = right ? "text-anchor=\"end\" " : "";
    // The clamp keeps labels inside the plot: with top 50, a label above a point at y 52 would sit
    // at 44 and moves to 62.
    const auto labelY = [&](double nanos, bool above) {
      return std::clamp(y(nanos) + (above ? -8 : 16), panel.top + 12, panel.Bottom() - 4);
    };
    svg.Circle(at, y(figure.hostMedian), kHostColour);
    svg.Text(labelX, labelY(figure.hostMedian, hostAbove), Duration(figure.hostMedian),
             anchor + "fill=\"" + kHostColour + "\"");
    svg.Circle(at, y(figure.floorMedian), kFloorColour);
    svg.Text(labelX, labelY(figure.floorMedian, !hostAbove), Duration(figure.floorMedian),
             anchor + "fill=\"" + kFloorColour + "\"");
  }
  svg.Legend(panel);
}

// A step for the axis of times up to `high`: 1, 2 or 5 times a power of ten, about five ticks.
double TickStep(double high) {
  // For 43 µs the rough step is 8600 and the power 1000; 1000, 2000 and 5000 are all too small, so
  // the step becomes 10000. `high` must be above zero for the logarithm.
  const double rough = high / 5;
  const double power = std::pow(10, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  return 10 * power;
}

// Host and floor bars for each condition, on a linear scale from zero.
void DrawConditionChart(Svg& svg, const Panel& panel, const std::vector<Figure>& figures) {
  double high = 0;
  for (const Figure& figure : figures) {
    high = std::max({high, figure.hostMedian, figure.floorMedian});
  }
  const double step = TickStep(high);
  // Adds a tenth as room for the label over the tallest bar, then rounds up to a whole step: 43000
  // becomes 47300 and then 50000.
  const double top = std::ceil(high * 1.1 / step) * step;
  const auto y = [&](double nanos) { return panel.Bottom() - panel.height * nanos / top; };

  svg.Title(panel, figures.front().name + " round trip by CPU placement (median)");
  // The half step absorbs rounding from the repeated addition, so the line at `top` is not lost.
  for (double tick = 0; tick <= top + step / 2; tick += step) {
    svg.Line(panel.left, y(tick), panel.left + panel.width, y(tick), "stroke:#ddd");
    // Duration would write zero as "0.00 ns".
    svg.Text(panel.left - 8, y(tick) + 4, tick == 0 ? "0" : Duration(tick), "text-anchor=\"end\"");
  }
  const double group = panel.width / static_cast<double>(figures.size());
  // A third of the group for each bar leaves a gap between conditions; the cap stops a few
  // conditions from giving very wide bars. Three conditions give groups of about 177 and bars of
  // about 59.
  const double bar = std::min(60.0, group / 3);
  for (std::size_t i = 0; i < figures.size(); ++i) {
    const Figure& figure = figures[i];
    const double middle = panel.left + group * (static_cast<double>(i) + 0.5);
    const struct {
      double left;
      double value;
      const char* colour;
    } bars[] = {{middle - bar - 2, figure.hostMedian, kHostColour},
                {middle + 2, figure.floorMedian, kFloorColour}};
    for (const auto& one : bars) {
      // A rectangle starts at its upper edge, so the bar begins at the value and reaches down to
      // the axis.
      svg.Rect(one.left, y(one.value), bar, panel.Bottom() - y(one.value), one.colour);
      svg.Text(one.left + bar / 2, y(one.value) - 5, Duration(one.value),
               "text-anchor=\"middle\" font-size=\"11\"");
    }
    svg.Text(middle, panel.Bottom() + 18, figure.condition, "text-anchor=\"middle\"");
    svg.Text(middle, panel.Bottom() + 34, Ratio(figure.hostMedian / figure.floorMedian),
             "text-anchor=\"middle\" fill=\"#555\"");
  }
  svg.Line(panel.left, panel.Bottom(), panel.left + panel.width, panel.Bottom(), "stroke:#333");
  svg.Line(panel.left, panel.top, panel.left, panel.Bottom(), "stroke:#333");
  svg.Legend(panel);
}

}  // namespace

std::string PlotSvg(const std::vector<Row>& rows) {
  const std::vector<Figure> payload = PayloadFigures(rows);
  const std::vector<Figure> conditions = ConditionFigures(rows);
  if (payload.empty() && conditions.empty()) return {};
  Svg svg;
  // The running height places the next panel: the first spans 50 to 310 and leaves 370, so a
  // second starts at 420 and the document ends at 740. Without a payload chart the other one moves
  // up to 50.
  double height = 0;
  if (!payload.empty()) {
    Panel panel;
    panel.top = height + kTop;
    DrawPayloadChart(svg, panel, payload);
    height = panel.Bottom() + kBottom;
  }
  if (!conditions.empty()) {
    Panel panel;
    panel.top = height + kTop;
    DrawConditionChart(svg, panel, conditions);
    height = panel.Bottom() + kBottom;
  }
  return svg.Document(height);
}

}  // namespace bench
