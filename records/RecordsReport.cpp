#include "records/RecordsReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qx {
namespace {

void Count(ReportFigures& f, const JournalRecord& r) {
  f.first = f.boards ? std::min(f.first, r.time) : r.time;
  f.last = f.boards ? std::max(f.last, r.time) : r.time;
  ++f.boards;
  ++(r.passed ? f.passed : f.failed);
  f.totalMicroseconds += std::llround(r.seconds * 1e6);
  f.slowestSeconds = std::max(f.slowestSeconds, r.seconds);
}

// Three decimals, so the same records print the same whatever order they came in.
double Rounded(double value) { return std::round(value * 1000) / 1000; }

nlohmann::ordered_json FiguresJson(const ReportFigures& f) {
  const auto perHour = f.BoardsPerHour();
  return {{"boards", f.boards},
          {"passed", f.passed},
          {"failed", f.failed},
          {"yield_percent", Rounded(f.Yield())},
          {"boards_per_hour", perHour ? nlohmann::ordered_json(Rounded(*perHour)) : nlohmann::ordered_json()},
          {"mean_seconds", Rounded(f.MeanSeconds())},
          {"slowest_seconds", Rounded(f.slowestSeconds)}};
}

std::string FiguresRow(const std::string& name, const ReportFigures& f) {
  const auto perHour = f.BoardsPerHour();
  char perHourText[32] = "-";
  if (perHour) std::snprintf(perHourText, sizeof perHourText, "%.1f", *perHour);
  char row[256];
  std::snprintf(row, sizeof row, "%-20s %7d %7d %7d %6.1f%% %9s %8.3f %9.3f\n", name.c_str(), f.boards, f.passed,
                f.failed, f.Yield(), perHourText, f.MeanSeconds(), f.slowestSeconds);
  return row;
}

}  // namespace

std::optional<double> ReportFigures::BoardsPerHour() const {
  if (last - first < 1) return std::nullopt;
  return boards * 3600.0 / static_cast<double>(last - first);
}

void ReportBuilder::Add(const JournalRecord& r) {
  if ((m_filter.since && r.time < *m_filter.since) || (m_filter.until && r.time >= *m_filter.until) ||
      (m_filter.host && r.host != *m_filter.host) || !m_seen.insert(r.recordId).second)
    return;
  Count(m_report.all, r);
  Count(m_report.hosts[r.host], r);
  if (!r.passed) ++m_reasons[r.reason];
}

RecordsReport ReportBuilder::Finish() {
  m_report.failures.assign(m_reasons.begin(), m_reasons.end());
  std::stable_sort(m_report.failures.begin(), m_report.failures.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return m_report;
}

std::string ReportText(const RecordsReport& report) {
  std::string text = "host                  boards  passed  failed   yield  boards/h   mean s  slowest s\n";
  for (const auto& [host, figures] : report.hosts) text += FiguresRow(host.empty() ? "(no host)" : host, figures);
  text += FiguresRow("all", report.all);
  if (!report.failures.empty()) {
    text += "\nfailures by reason\n";
    for (const auto& [reason, count] : report.failures) {
      char line[64];
      std::snprintf(line, sizeof line, "%7d  ", count);
      text += line + (reason.empty() ? std::string("(no reason)") : reason) + "\n";
    }
  }
  if (!report.unparsed.empty()) {
    text += "\n" + std::to_string(report.unparsed.size()) + " journal lines are not records\n";
    for (const auto& where : report.unparsed) text += "  " + where + "\n";
  }
  return text;
}

nlohmann::ordered_json ReportJson(const RecordsReport& report) {
  nlohmann::ordered_json hosts = nlohmann::ordered_json::array();
  for (const auto& [host, figures] : report.hosts) {
    auto entry = nlohmann::ordered_json{{"host", host}};
    entry.update(FiguresJson(figures));
    hosts.push_back(entry);
  }
  nlohmann::ordered_json failures = nlohmann::ordered_json::array();
  for (const auto& [reason, count] : report.failures) failures.push_back({{"reason", reason}, {"count", count}});
  return {{"all", FiguresJson(report.all)},
          {"hosts", hosts},
          {"failures", failures},
          {"unparsed_lines", report.unparsed}};
}

}  // namespace qx
