/*
 * Builds SVG markup by joining strings, from the figures of a finished report and with no state
 * kept between calls. Small helpers each return a piece of markup, and the public chart functions
 * place the pieces by plain arithmetic in view box units, where y grows downwards. The hours and
 * failures charts share a layout of two axes: bars are scaled by the count axis, lines by the
 * percent axis. The slot map has no axes and grows with the stations and slots it finds. Names
 * from the report go through HtmlEscaped before they enter the markup.
 */
#include "records/ReportCharts.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace qx {
namespace {

// The plot's frame inside a chart's view box; the rest holds axes and labels.
struct Frame {
  double left, top, width, height;
  // The bottom has the larger y: top 30 and height 220 give 250, and a bar of height h starts at
  // 250 - h.
  double Bottom() const { return top + height; }
  double Right() const { return left + width; }
};

// One decimal is enough for both coordinates and printed figures, and keeps a long chart's markup
// short. snprintf cuts a number that would not fit the buffer.
std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string Percent(double value) { return Num(value) + "%"; }

// Only `text` is escaped. `anchor` and `extra` go in as they are, so `extra` must be ready markup
// that begins with a space, such as " class=\"axis-name\"".
std::string Text(double x, double y, const std::string& anchor, const std::string& text,
                 const std::string& extra = "") {
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" +
         HtmlEscaped(text) + "</text>";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& cls) {
  return "<line class=\"" + cls + "\" x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" +
         Num(y2) + "\"/>";
}

// Leaves the svg element open: the caller appends the content and the closing tag. `name` is
// written unescaped, so it has to stay a plain literal.
std::string Open(const std::string& name, double width, double height, const std::string& label) {
  return "<svg class=\"chart\" data-chart=\"" + name + "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) +
         "\" role=\"img\" aria-label=\"" + HtmlEscaped(label) + "\">";
}

// A count axis on the left (0, half, top) and a percent axis on the right (0, 50, 100).
std::string Axes(const Frame& f, int top, const std::string& countName, const std::string& percentName) {
  std::string svg = Line(f.left, f.Bottom(), f.Right(), f.Bottom(), "axis");
  for (int step = 0; step <= 2; ++step) {
    // Steps 0, 1 and 2 climb from the bottom: with top 30 and height 220 they give y 250, 140 and
    // 30. Step 0 gets no grid line, as the axis already lies there.
    const double y = f.Bottom() - f.height * step / 2;
    if (step) svg += Line(f.left, y, f.Right(), y, "grid");
    // The 4 added to y lowers the text's baseline so that the label sits level with its line. The
    // integer division loses nothing because AxisTop returns an even number.
    svg += Text(f.left - 6, y + 4, "end", std::to_string(top * step / 2));
    svg += Text(f.Right() + 6, y + 4, "start", std::to_string(50 * step) + "%");
  }
  svg += Text(f.left - 6, f.top - 16, "end", countName, " class=\"axis-name\"");
  svg += Text(f.Right() + 6, f.top - 16, "start", percentName, " class=\"axis-name\"");
  return svg;
}

// The top of a count axis: the largest count, rounded up to an even number.
int AxisTop(int largest) { return std::max(2, largest + largest % 2); }

std::string Polyline(const std::string& points, const std::string& cls) {
  return "<polyline class=\"" + cls + "\" points=\"" + points + "\"/>";
}

// Between a pale green (no failure) and red (the worst rate on the map).
std::string HeatColour(double share) {
  // Each channel moves linearly from its first value to its second, and adding 0.5 before the cast
  // rounds to nearest. `share` must lie in 0 to 1, or a channel could leave its two hex digits. A
  // share of 0.5 gives #d4978a.
  const auto mix = [&](int from, int to) { return static_cast<int>(from + (to - from) * share + 0.5); };
  char colour[16];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", mix(0xe8, 0xc0), mix(0xf5, 0x39), mix(0xe9, 0x2b));
  return colour;
}

}  // namespace

std::string HtmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersand of an entity just written is not escaped again.
  // Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string HoursChart(const RecordsReport& report) {
  const Frame f{60, 30, 860, 220};
  int largest = 0;
  for (const auto& [hour, figures] : report.hours) largest = std::max(largest, figures.attempts);
  const int top = AxisTop(largest);
  std::string svg = Open("hours", 980, 300, "burns and yield per hour");
  svg += Axes(f, top, "burns", "yield");
  // Hours are spaced by their position in the map, not by the clock: an hour without an entry
  // leaves no gap. 24 entries get about 35.8 units each. The empty case avoids dividing by zero.
  const double slot = report.hours.empty() ? f.width : f.width / report.hours.size();
  std::string yieldPoints;
  std::size_t i = 0;
  for (const auto& [hour, figures] : report.hours) {
    const double x = f.left + slot * i;
    const double height = f.height * figures.attempts / top;
    // Yield() is a percentage, so it is scaled against 100 and not against `top`: a yield of 75
    // lies at 250 - 165 = 85.
    const double yieldY = f.Bottom() - f.height * figures.Yield() / 100;
    svg += "<g data-hour=\"" + HtmlEscaped(hour) + "\" data-burns=\"" + std::to_string(figures.attempts) +
           "\" data-yield=\"" + Num(figures.Yield()) + "\"><title>" + HtmlEscaped(hour) + ": " +
           std::to_string(figures.attempts) + " burns, " + Percent(figures.Yield()) + " yield</title>";
    // The bar fills the middle 80% of its slot. A year of 8760 hours leaves under 0.1 unit for
    // each, so the width is held at 0.5 to keep bars visible; they then overlap.
    svg += "<rect class=\"bar\" x=\"" + Num(x + slot * 0.1) + "\" y=\"" + Num(f.Bottom() - height) + "\" width=\"" +
           Num(std::max(slot * 0.8, 0.5)) + "\" height=\"" + Num(height) + "\"/></g>";
    yieldPoints += Num(x + slot / 2) + "," + Num(yieldY) + " ";
    ++i;
  }
  if (!yieldPoints.empty()) svg += Polyline(yieldPoints, "yield");
  // The first and the last hour name the time axis; more would crowd a year's hours.
  if (!report.hours.empty()) {
    svg += Text(f.left, f.Bottom() + 18, "start", report.hours.begin()->first);
    // A single hour is both first and last, and is named once.
    if (report.hours.size() > 1) svg += Text(f.Right(), f.Bottom() + 18, "end", report.hours.rbegin()->first);
  } else {
    svg += Text(f.left + f.width / 2, f.top + f.height / 2, "middle", "no burns");
  }
  svg += "<g class=\"legend\"><rect class=\"bar\" x=\"60\" y=\"278\" width=\"14\" height=\"10\"/>" +
         Text(80, 288, "start", "burns") + Line(140, 283, 160, 283, "yield") + Text(166, 288, "start", "yield") +
         "</g>";
  return svg + "</svg>";
}

std::string FailuresParetoChart(const RecordsReport& report) {
  const Frame f{60, 30, 860, 200};
  // Relies on report.failures being sorted by count, largest first. In another order, bars could
  // rise above the frame and the cumulative line would lose its Pareto shape.
  const int largest = report.failures.empty() ? 0 : report.failures.front().second;
  const int top = AxisTop(largest);
  int total = 0;
  for (const auto& failure : report.failures) total += failure.second;
  std::string svg = Open("failures", 980, 300, "failures by kind");
  svg += Axes(f, top, "failures", "of all");
  const double slot = report.failures.empty() ? f.width : f.width / report.failures.size();
  std::string cumulativePoints;
  int running = 0;
  for (std::size_t i = 0; i < report.failures.size(); ++i) {
    const auto& [kind, count] = report.failures[i];
    running += count;
    // Counts of 5, 3 and 2 give 50, 80 and 100: the running sum ends equal to `total`, so the line
    // ends at the top of the percent axis. The 100.0 keeps the division out of integers.
    const double share = 100.0 * running / total;
    const double x = f.left + slot * i, height = f.height * count / top;
    svg += "<g data-kind=\"" + HtmlEscaped(kind) + "\" data-count=\"" + std::to_string(count) +
           "\" data-cumulative=\"" + Num(share) + "\"><title>" + HtmlEscaped(kind) + ": " + std::to_string(count) +
           " failures, " + Percent(share) + " of all with those before</title>";
    svg += "<rect class=\"bar failure\" x=\"" + Num(x + slot * 0.15) + "\" y=\"" + Num(f.Bottom() - height) +
           "\" width=\"" + Num(slot * 0.7) + "\" height=\"" + Num(height) + "\"/>";
    svg += Text(x + slot / 2, f.Bottom() + 18, "middle", kind) + "</g>";
    cumulativePoints += Num(x + slot / 2) + "," + Num(f.Bottom() - f.height * share / 100) + " ";
  }
  if (!cumulativePoints.empty())
    svg += Polyline(cumulativePoints, "cumulative");
  else
    svg += Text(f.left + f.width / 2, f.top + f.height / 2, "middle", "no failures");
  svg += "<g class=\"legend\"><rect class=\"bar failure\" x=\"60\" y=\"278\" width=\"14\" height=\"10\"/>" +
         Text(80, 288, "start", "failures") + Line(160, 283, 180, 283, "cumulative") +
         Text(186, 288, "start", "cumulative share") + "</g>";
  return svg + "</svg>";
}

std::string SlotMapChart(const RecordsReport& report) {
  // Sets drop repeats and sort the names. Both the headings and the cells walk `slots` in that
  // same order, which is what keeps them aligned.
  std::set<std::string> stations, slots;
  double worst = 0;
  for (const auto& [key, figures] : report.stationSlots) {
    stations.insert(key.first);
    slots.insert(key.second);
    // Pairs without attempts have no rate and cannot set the worst one.
    if (figures.attempts) worst = std::max(worst, 1.0 * figures.failed / figures.attempts);
  }
  const double cellWidth = 72, cellHeight = 30, left = 170, top = 150;
  // The slots' names lean right, past the last column.
  const double width = left + cellWidth * std::max<std::size_t>(slots.size(), 1) + 120;
  // At least one row and one column are reserved, which leaves room for "no burns" on an empty
  // map.
  const double height = top + cellHeight * std::max<std::size_t>(stations.size(), 1) + 20;
  std::string svg = Open("slots", width, height, "failure rate by station and slot");
  std::size_t column = 0;
  for (const auto& slot : slots) {
    const double x = left + cellWidth * column++ + cellWidth / 2;
    // The name is turned about its own anchor point, so the rotation must repeat the same x and y
    // as the text.
    svg += Text(x, top - 8, "start", slot.empty() ? "(none)" : slot,
                " transform=\"rotate(-45 " + Num(x) + " " + Num(top - 8) + ")\"");
  }
  std::size_t row = 0;
  for (const auto& station : stations) {
    const double y = top + cellHeight * row++;
    svg += Text(left - 8, y + cellHeight / 2 + 4, "end", station.empty() ? "(none)" : station);
    column = 0;
    for (const auto& slot : slots) {
      const double x = left + cellWidth * column++;
      const auto it = report.stationSlots.find({station, slot});
      // A pair without burns stays blank, which differs from a rate of 0%. `column` has already
      // moved on, so the cells after it keep their places.
      if (it == report.stationSlots.end() || !it->second.attempts) continue;
      const ReportFigures& figures = it->second;
      const double rate = 100.0 * figures.failed / figures.attempts;
      svg += "<g data-station=\"" + HtmlEscaped(station) + "\" data-slot=\"" + HtmlEscaped(slot) +
             "\" data-failure-rate=\"" + Num(rate) + "\"><title>" + HtmlEscaped(station) + ", " +
             HtmlEscaped(slot) + ": " + std::to_string(figures.failed) + " of " + std::to_string(figures.attempts) +
             " burns failed</title>";
      // Colour is relative to the worst cell: a 5% rate where the worst is 20% gets a share of
      // 0.25. With no failure at all `worst` is 0, and the test avoids 0/0 and paints every cell
      // the palest colour.
      svg += "<rect x=\"" + Num(x + 1) + "\" y=\"" + Num(y + 1) + "\" width=\"" + Num(cellWidth - 2) +
             "\" height=\"" + Num(cellHeight - 2) + "\" fill=\"" +
             HeatColour(worst > 0 ? rate / 100 / worst : 0) + "\"/>";
      svg += Text(x + cellWidth / 2, y + cellHeight / 2 + 4, "middle", Percent(rate)) + "</g>";
    }
  }
  if (stations.empty()) svg += Text(left, top + 20, "start", "no burns");
  return svg + "</svg>";
}

}  // namespace qx
