#pragma once
// The figures `qxprog report` gives for a set of records, in all and per local
// hour, station (host), job, slot (`location`), product (`pid`) and station
// and slot together; failures by kind (the record's `failure`, "unknown" for
// records written before it). A board is its serial (a record without one is
// a board of its own); a board counts where its first attempt is, so that
// first-pass yield, final yield and retries add up across groups. Journals
// are counted here; the database counts the same figures in SQL
// (ReportFromDatabase), so the same records give the same report.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "records/JournalRecord.h"
#include "records/RecordsDb.h"
#include "records/ReportZone.h"

namespace qx {

struct ReportFigures {
  int attempts = 0;  // records: every burn, retries included
  int passed = 0;
  int failed = 0;
  int boards = 0;         // boards whose first attempt is here
  int firstPassed = 0;    // of those, passed at the first attempt
  int finallyPassed = 0;  // of those, passed at some attempt of the period
  int hours = 0;          // local hours that had a burn
  // Whole numbers, each rounded half to even as the database does: the sum is the same in any order.
  std::int64_t totalMicroseconds = 0;
  double slowestSeconds = 0;

  int Retries() const { return attempts - boards; }
  double Yield() const { return attempts ? 100.0 * passed / attempts : 0; }
  double FirstPassYield() const { return boards ? 100.0 * firstPassed / boards : 0; }
  double FinalYield() const { return boards ? 100.0 * finallyPassed / boards : 0; }
  // Burns over the hours that had burns; none without a burn.
  std::optional<double> BoardsPerHour() const;
  double MeanSeconds() const { return attempts ? totalMicroseconds / 1e6 / attempts : 0; }
};

struct RecordsReport {
  std::string zone;  // the time zone's name
  std::optional<std::int64_t> since, until;  // the period asked for
  std::optional<std::int64_t> first, last;   // the earliest and latest record found
  std::vector<std::string> sources;          // the journals and databases read
  ReportFigures all;
  std::map<std::string, ReportFigures> hours;  // "2026-12-17 09:00", local
  std::map<std::string, ReportFigures> stations, jobs, slots, products;
  std::map<std::pair<std::string, std::string>, ReportFigures> stationSlots;
  std::vector<std::pair<std::string, int>> failures;  // kind and count, most first
  std::vector<std::string> unparsed;                  // "file:line: why"
};

// The keys a record is counted under, as the database's typed columns hold them.
struct RecordKeys {
  std::string station, job, slot, product, kind, board;
};
RecordKeys KeysOf(const JournalRecord& record);

class ReportBuilder {
 public:
  ReportBuilder(RecordQuery filter, ReportZone zone);
  // A record seen twice (the same `record_id`) counts once.
  void Add(const JournalRecord& record);
  void AddUnparsed(const std::string& where) { m_unparsed.push_back(where); }
  RecordsReport Finish();

 private:
  struct Attempt {
    std::int64_t time;
    std::string recordId;
    int board, hour, station, job, slot, product, kind;
    bool passed;
    std::int64_t microseconds;
    double seconds;
  };
  int Name(const std::string& name);
  int HourOf(std::int64_t time);

  RecordQuery m_filter;
  ReportZone m_zone;
  std::vector<Attempt> m_attempts;
  std::unordered_set<std::string> m_seen;
  std::vector<std::string> m_names;
  std::unordered_map<std::string, int> m_nameIds;
  std::unordered_map<std::int64_t, int> m_quarterHours;  // any zone's hours start on a quarter hour
  std::vector<std::string> m_unparsed;
};

// The lines that open every form of the report: the period asked for, the
// records found in it, and the sources read.
std::vector<std::string> ReportHeading(const RecordsReport& report);
std::string ReportText(const RecordsReport& report);
nlohmann::ordered_json ReportJson(const RecordsReport& report);
std::string ReportCsv(const RecordsReport& report);

}  // namespace qx
