/*
 * Assembles the whole report page as one string, top to bottom, from a finished report. Small
 * builders return rows, table heads and sections, and ReportHtml joins them after the charts,
 * which arrive as ready SVG. Figures are formatted here, while names and other free text are
 * escaped where they are inserted. Cells and rows also carry data- attributes, so a figure can be
 * found by section, name and key without relying on its column.
 */
#include "records/ReportHtml.h"

#include <cstdio>

#include "records/ReportCharts.h"

namespace qx {
namespace {

// The selectors depend on class names written elsewhere: ReportCharts emits chart, axis, grid,
// bar, failure, yield and cumulative, and Cell emits figure. Renaming one side alone loses the
// styling. The text goes into the style element unescaped, as HTML does not decode entities there.
constexpr const char* kStyle = R"CSS(
body { font: 14px/1.4 "DejaVu Sans", Arial, sans-serif; color: #222; margin: 24px; max-width: 1100px; }
h1 { font-size: 22px; margin: 0 0 8px; }
h2 { font-size: 16px; margin: 28px 0 8px; border-bottom: 1px solid #ccc; }
p.heading { margin: 2px 0; color: #444; }
svg.chart { width: 100%; height: auto; display: block; }
svg text { font-size: 12px; fill: #333; }
svg .axis-name { font-weight: bold; }
svg .axis { stroke: #666; }
svg .grid { stroke: #ddd; }
svg .bar { fill: #4a7ebb; }
svg .bar.failure { fill: #c96f2e; }
svg polyline, svg line.yield, svg line.cumulative { fill: none; stroke-width: 2; }
svg .yield { stroke: #2e9d4f; }
svg .cumulative { stroke: #a8222c; }
table { border-collapse: collapse; margin: 4px 0 12px; }
th, td { padding: 2px 10px; border-bottom: 1px solid #eee; }
th { text-align: left; background: #f4f4f4; }
td.figure { text-align: right; font-variant-numeric: tabular-nums; }
)CSS";

std::string Format(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// `value` is not escaped: callers pass formatted numbers or a dash, not names.
std::string Cell(const char* figure, const std::string& value) {
  return "<td class=\"figure\" data-figure=\"" + std::string(figure) + "\">" + value + "</td>";
}

// The text report's columns, each cell named by its key in the JSON report.
std::string FiguresRow(const std::string& section, const std::string& name, const ReportFigures& f) {
  // The rate may be absent, and the cell then shows a dash. An empty name is shown as "(none)",
  // while data-name keeps it empty. The cells must follow the order of the columns in TableHead.
  const auto perHour = f.BoardsPerHour();
  return "<tr data-section=\"" + section + "\" data-name=\"" + HtmlEscaped(name) + "\"><th>" +
         HtmlEscaped(name.empty() ? "(none)" : name) + "</th>" + Cell("attempts", std::to_string(f.attempts)) +
         Cell("passed", std::to_string(f.passed)) + Cell("failed", std::to_string(f.failed)) +
         Cell("yield_percent", Format("%.1f%%", f.Yield())) + Cell("boards", std::to_string(f.boards)) +
         Cell("first_pass_yield_percent", Format("%.1f%%", f.FirstPassYield())) +
         Cell("final_yield_percent", Format("%.1f%%", f.FinalYield())) + Cell("retries", std::to_string(f.Retries())) +
         Cell("boards_per_hour", perHour ? Format("%.1f", *perHour) : "-") +
         Cell("mean_seconds", Format("%.3f", f.MeanSeconds())) + "</tr>\n";
}

// Leaves the table open, so the caller adds the rows and the closing tag.
std::string TableHead(const std::string& first) {
  std::string head = "<table>\n<tr><th>" + first + "</th>";
  for (const char* column :
       {"burns", "passed", "failed", "yield", "boards", "1st pass", "final", "retries", "boards/h", "mean s"})
    head += "<th>" + std::string(column) + "</th>";
  return head + "</tr>\n";
}

// An empty group still gets its heading and column names. Rows come in the map's key order.
std::string Table(const std::string& title, const char* section, const std::map<std::string, ReportFigures>& groups) {
  std::string html = "<h2>" + title + "</h2>\n" + TableHead(title);
  for (const auto& [name, figures] : groups) html += FiguresRow(section, name, figures);
  return html + "</table>\n";
}

std::string FailuresTable(const RecordsReport& report) {
  std::string html = "<h2>failures by kind</h2>\n<table>\n<tr><th>kind</th><th>failures</th><th>share</th></tr>\n";
  // Keeps the order of the list. The share is taken of all failed burns: 3 of 12 reads 25.0%.
  for (const auto& [kind, count] : report.failures)
    html += "<tr data-section=\"failures\" data-name=\"" + HtmlEscaped(kind) + "\"><th>" + HtmlEscaped(kind) +
            "</th>" + Cell("count", std::to_string(count)) +
            Cell("share", Format("%.1f%%", 100.0 * count / report.all.failed)) + "</tr>\n";
  return html + "</table>\n";
}

std::string Unparsed(const RecordsReport& report) {
  // Without such lines the whole section, heading included, is left out.
  if (report.unparsed.empty()) return "";
  std::string html = "<h2>" + std::to_string(report.unparsed.size()) + " journal lines are not records</h2>\n<ul>\n";
  for (const auto& where : report.unparsed) html += "<li>" + HtmlEscaped(where) + "</li>\n";
  return html + "</ul>\n";
}

}  // namespace

std::string ReportHtml(const RecordsReport& report) {
  // The policy needs 'unsafe-inline' for styles, or the browser would ignore the page's own style
  // element.
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      // Nothing from outside: no script, no fetch, no font, no image.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>QX USB Programmer report</title>\n<style>" +
      std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>QX USB Programmer report</h1>\n";
  for (const auto& line : ReportHeading(report)) html += "<p class=\"heading\">" + HtmlEscaped(line) + "</p>\n";
  // Charts are inserted as they are: escaping them here would show their markup as text.
  html += "<h2>burns and yield per hour</h2>\n" + HoursChart(report) + "\n";
  html += "<h2>failures by kind, most first</h2>\n" + FailuresParetoChart(report) + "\n";
  html += "<h2>failure rate by station and slot</h2>\n" + SlotMapChart(report) + "\n";
  // The totals are a single set of figures rather than a map, so this table is put together by
  // hand instead of by Table.
  html += "<h2>all</h2>\n" + TableHead("") + FiguresRow("all", "all", report.all) + "</table>\n";
  html += Table("stations", "stations", report.stations);
  html += Table("jobs", "jobs", report.jobs);
  html += Table("products", "products", report.products);
  html += Table("slots", "slots", report.slots);
  html += Table("hours", "hours", report.hours);
  // Unlike the group tables, this one is dropped when it would have no rows; the chart above
  // already says "no failures".
  if (!report.failures.empty()) html += FailuresTable(report);
  html += Unparsed(report);
  return html + "</body>\n</html>\n";
}

}  // namespace qx
