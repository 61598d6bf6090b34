#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "records/IsoUtc.h"
#include "records/PqApi.h"
#include "records/ReportQuery.h"

namespace qx {
namespace {

// Each board's first attempt (earliest, then by record_id) and whether any
// of its attempts passed, read in board order from the covering index (no
// sort, no record's JSON); then cells of one hour, station, job, slot,
// product and kind; then every group of the report from the cells at once.
constexpr const char* kReportStatement = R"SQL(
WITH b AS (
  SELECT host, job, slot, product, kind, passed, time, seconds,
         row_number() OVER w = 1 AS first,
         bool_or(passed) OVER (w ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) AS ever
  FROM qx_records
  WHERE ($1::timestamptz IS NULL OR time >= $1::timestamptz)
    AND ($2::timestamptz IS NULL OR time < $2::timestamptz)
    AND ($3::text IS NULL OR host = $3::text)
  WINDOW w AS (PARTITION BY board ORDER BY time, record_id)),
cells AS (
  SELECT date_trunc('hour', time AT TIME ZONE $4::text) AS hour, host, job, slot, product, kind,
         count(*) AS attempts, count(*) FILTER (WHERE passed) AS passed, count(*) FILTER (WHERE first) AS boards,
         count(*) FILTER (WHERE first AND passed) AS first_passed,
         count(*) FILTER (WHERE first AND ever) AS final_passed,
         sum(round(coalesce(seconds, 0) * 1000000)) AS microseconds, max(coalesce(seconds, 0)) AS slowest,
         min(time) AS first_time, max(time) AS last_time
  FROM b GROUP BY 1, 2, 3, 4, 5, 6)
SELECT GROUPING(hour, host, job, slot, product, kind), to_char(hour, 'YYYY-MM-DD HH24:00'), host, job, slot,
       product, kind, coalesce(sum(attempts), 0), coalesce(sum(passed), 0), coalesce(sum(boards), 0),
       coalesce(sum(first_passed), 0), coalesce(sum(final_passed), 0), count(DISTINCT hour),
       coalesce(sum(microseconds), 0)::bigint, coalesce(max(slowest), 0),
       extract(epoch FROM min(first_time))::bigint, extract(epoch FROM max(last_time))::bigint
FROM cells
GROUP BY GROUPING SETS ((), (hour), (host), (job), (slot), (product), (host, slot), (kind))
)SQL";

// One statement's settings: cells in memory, and no compiling of a query that runs once.
constexpr const char* kReportSettings = "BEGIN; SET LOCAL jit = off; SET LOCAL work_mem = '256MB'";

// GROUPING()'s bits, hour first: a set bit is a column the row is not grouped by.
enum GroupSet { kAll = 63, kHour = 31, kHost = 47, kJob = 55, kSlot = 59, kProduct = 61, kHostSlot = 43, kKind = 62 };

struct ResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};

ReportFigures FiguresOfRow(const PGresult* result, int row) {
  const auto number = [&](int column) { return std::strtoll(PQgetvalue(result, row, column), nullptr, 10); };
  ReportFigures f;
  f.attempts = static_cast<int>(number(7));
  f.passed = static_cast<int>(number(8));
  f.failed = f.attempts - f.passed;
  f.boards = static_cast<int>(number(9));
  f.firstPassed = static_cast<int>(number(10));
  f.finallyPassed = static_cast<int>(number(11));
  f.hours = static_cast<int>(number(12));
  f.totalMicroseconds = number(13);
  f.slowestSeconds = std::strtod(PQgetvalue(result, row, 14), nullptr);
  return f;
}

}  // namespace

bool ReportFromDatabase(RecordsDb& db, const RecordQuery& query, const ReportZone& zone, RecordsReport& report,
                        DbError& error) {
  const std::optional<std::string> since = query.since ? std::optional(IsoUtc(*query.since)) : std::nullopt;
  const std::optional<std::string> until = query.until ? std::optional(IsoUtc(*query.until)) : std::nullopt;
  const char* values[] = {since ? since->c_str() : nullptr, until ? until->c_str() : nullptr,
                          query.host ? query.host->c_str() : nullptr, zone.Name().c_str()};
  PGconn* conn = db.Native();
  std::unique_ptr<PGresult, ResultFree> begun(PQexec(conn, kReportSettings));
  std::unique_ptr<PGresult, ResultFree> result(
      PQexecParams(conn, kReportStatement, 4, nullptr, values, nullptr, nullptr, 0));
  std::unique_ptr<PGresult, ResultFree> ended(PQexec(conn, "COMMIT"));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
    std::string message = PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    error = {PQstatus(conn) == CONNECTION_OK ? DbFailure::Rejected : DbFailure::Unreachable, message};
    return false;
  }
  report.zone = zone.Name();
  report.since = query.since;
  report.until = query.until;
  const PGresult* rows = result.get();
  for (int row = 0; row < PQntuples(rows); ++row) {
    const auto text = [&](int column) { return std::string(PQgetvalue(rows, row, column)); };
    const ReportFigures figures = FiguresOfRow(rows, row);
    switch (std::atoi(PQgetvalue(rows, row, 0))) {
      case kAll:
        report.all = figures;
        if (figures.attempts) {
          report.first = std::strtoll(PQgetvalue(rows, row, 15), nullptr, 10);
          report.last = std::strtoll(PQgetvalue(rows, row, 16), nullptr, 10);
        }
        break;
      case kHour: report.hours[text(1)] = figures; break;
      case kHost: report.stations[text(2)] = figures; break;
      case kJob: report.jobs[text(3)] = figures; break;
      case kSlot: report.slots[text(4)] = figures; break;
      case kProduct: report.products[text(5)] = figures; break;
      case kHostSlot: report.stationSlots[{text(2), text(4)}] = figures; break;
      case kKind:
        if (!text(6).empty()) report.failures.emplace_back(text(6), figures.attempts);
        break;
      default: break;
    }
  }
  std::sort(report.failures.begin(), report.failures.end(),
            [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
  return true;
}

}  // namespace qx
