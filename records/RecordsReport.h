#pragma once
// The figures `qxprog report` gives for a set of records: boards, passed,
// failed, yield, boards per hour, mean and slowest burn, per host and in all,
// and the failures by reason. Journals and the database feed the same
// builder, so the same records give the same figures.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/JournalRecord.h"
#include "records/RecordsDb.h"

namespace qx {

struct ReportFigures {
  int boards = 0;
  int passed = 0;
  int failed = 0;
  std::int64_t totalMicroseconds = 0;  // whole numbers: the sum is the same in any order
  double slowestSeconds = 0;
  std::int64_t first = 0;  // time of the earliest and latest record
  std::int64_t last = 0;

  double Yield() const { return boards ? 100.0 * passed / boards : 0; }
  double MeanSeconds() const { return boards ? totalMicroseconds / 1e6 / boards : 0; }
  // Boards over the hours from the first record to the last; none within one second.
  std::optional<double> BoardsPerHour() const;
};

struct RecordsReport {
  ReportFigures all;
  std::map<std::string, ReportFigures> hosts;
  std::vector<std::pair<std::string, int>> failures;  // reason and count, most first
  std::vector<std::string> unparsed;                  // "file:line: why"
};

class ReportBuilder {
 public:
  explicit ReportBuilder(RecordQuery filter) : m_filter(std::move(filter)) {}
  // A record seen twice (the same `record_id`) counts once.
  void Add(const JournalRecord& record);
  void AddUnparsed(const std::string& where) { m_report.unparsed.push_back(where); }
  RecordsReport Finish();

 private:
  RecordQuery m_filter;
  RecordsReport m_report;
  std::set<std::string> m_seen;
  std::map<std::string, int> m_reasons;
};

std::string ReportText(const RecordsReport& report);
nlohmann::ordered_json ReportJson(const RecordsReport& report);

}  // namespace qx
