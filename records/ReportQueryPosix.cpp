#include <algorithm>
#include <cstdlib>

#include "records/IsoUtc.h"
#include "records/PqResult.h"
#include "records/ReportQuery.h"

namespace qx {
namespace {

// One ordered pass over the covering index gives each record whether it is its
// board's first attempt and whether the board ever passed (one window, one
// frame); the records fold into cells of one hour, station, job, slot and
// product, and every group of the report comes from the cells at once. An hour
// is cut in the zone by date_trunc (far cheaper per record than converting its
// time to local) and named in local time on the cells, where the two hours a clock
// turned back share one name as they do in a journal's report. Failures
// by kind come from the failures' own partial index, the period's ends from the
// time index: neither needs the cells to carry them.
constexpr const char* kReportStatement = R"SQL(
WITH b AS (
  SELECT host, job, slot, product, passed, time, seconds,
         first_value(record_id) OVER w = record_id AS first,
         bool_or(passed) OVER w AS ever
  FROM qx_records
  WHERE ($1::timestamptz IS NULL OR time >= $1::timestamptz)
    AND ($2::timestamptz IS NULL OR time < $2::timestamptz)
    AND ($3::text IS NULL OR host = $3::text)
  WINDOW w AS (PARTITION BY board ORDER BY time, record_id ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING)),
cells AS (
  SELECT date_trunc('hour', time, $4::text) AS start, host, job, slot, product,
         count(*) AS attempts, count(*) FILTER (WHERE passed) AS passed, count(*) FILTER (WHERE first) AS boards,
         count(*) FILTER (WHERE first AND passed) AS first_passed,
         count(*) FILTER (WHERE first AND ever) AS final_passed,
         sum(round(coalesce(seconds, 0) * 1000000)) AS microseconds, max(coalesce(seconds, 0)) AS slowest
  FROM b GROUP BY 1, 2, 3, 4, 5),
local AS (SELECT date_trunc('hour', start AT TIME ZONE $4::text) AS hour, * FROM cells)
SELECT GROUPING(hour, host, job, slot, product), to_char(hour, 'YYYY-MM-DD HH24:00'), host, job, slot, product,
       coalesce(sum(attempts), 0), coalesce(sum(passed), 0), coalesce(sum(boards), 0),
       coalesce(sum(first_passed), 0), coalesce(sum(final_passed), 0), count(DISTINCT hour),
       coalesce(sum(microseconds), 0)::bigint, coalesce(max(slowest), 0)
FROM local
GROUP BY GROUPING SETS ((), (hour), (host), (job), (slot), (product), (host, slot))
UNION ALL
SELECT -1, NULL, NULL, NULL, NULL, kind, count(*), 0, 0, 0, 0, 0, 0, 0
FROM qx_records
WHERE NOT passed
  AND ($1::timestamptz IS NULL OR time >= $1::timestamptz)
  AND ($2::timestamptz IS NULL OR time < $2::timestamptz)
  AND ($3::text IS NULL OR host = $3::text)
GROUP BY kind
UNION ALL
SELECT -2, NULL, NULL, NULL, NULL, NULL, extract(epoch FROM min(time))::bigint, extract(epoch FROM max(time))::bigint,
       0, 0, 0, 0, 0, 0
FROM qx_records
WHERE ($1::timestamptz IS NULL OR time >= $1::timestamptz)
  AND ($2::timestamptz IS NULL OR time < $2::timestamptz)
  AND ($3::text IS NULL OR host = $3::text)
)SQL";

// One statement's settings: cells in memory, and no compiling of a query that runs once.
constexpr const char* kReportSettings = "BEGIN; SET LOCAL jit = off; SET LOCAL work_mem = '256MB'";

// GROUPING()'s bits, hour first: a set bit is a column the row is not grouped by;
// failures by kind and the period's ends come as rows of their own.
enum RowKind {
  kAll = 31, kHour = 15, kHost = 23, kJob = 27, kSlot = 29, kProduct = 30, kHostSlot = 21,
  kKind = -1, kEnds = -2
};

std::int64_t Number(const PGresult* result, int row, int column) {
  return std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
}

ReportFigures FiguresOfRow(const PGresult* result, int row) {
  const auto number = [&](int column) { return static_cast<int>(Number(result, row, column)); };
  ReportFigures f;
  f.attempts = number(6);
  f.passed = number(7);
  f.failed = f.attempts - f.passed;
  f.boards = number(8);
  f.firstPassed = number(9);
  f.finallyPassed = number(10);
  f.hours = number(11);
  f.totalMicroseconds = Number(result, row, 12);
  f.slowestSeconds = std::strtod(PQgetvalue(result, row, 13), nullptr);
  return f;
}

void AddRow(const PGresult* rows, int row, RecordsReport& report) {
  const auto text = [&](int column) { return std::string(PQgetvalue(rows, row, column)); };
  const ReportFigures figures = FiguresOfRow(rows, row);
  switch (std::atoi(PQgetvalue(rows, row, 0))) {
    case kAll: report.all = figures; break;
    case kHour: report.hours[text(1)] = figures; break;
    case kHost: report.stations[text(2)] = figures; break;
    case kJob: report.jobs[text(3)] = figures; break;
    case kSlot: report.slots[text(4)] = figures; break;
    case kProduct: report.products[text(5)] = figures; break;
    case kHostSlot: report.stationSlots[{text(2), text(4)}] = figures; break;
    case kKind: report.failures.emplace_back(text(5), figures.attempts); break;
    case kEnds:
      if (!PQgetisnull(rows, row, 6)) {
        report.first = Number(rows, row, 6);
        report.last = Number(rows, row, 7);
      }
      break;
    default: break;
  }
}

}  // namespace

bool ReportFromDatabase(RecordsDb& db, const RecordQuery& query, const ReportZone& zone, RecordsReport& report,
                        DbError& error) {
  const std::optional<std::string> since = query.since ? std::optional(IsoUtc(*query.since)) : std::nullopt;
  const std::optional<std::string> until = query.until ? std::optional(IsoUtc(*query.until)) : std::nullopt;
  const char* values[] = {since ? since->c_str() : nullptr, until ? until->c_str() : nullptr,
                          query.host ? query.host->c_str() : nullptr, zone.Name().c_str()};
  PGconn* conn = db.Native();
  if (!RunStatement(conn, kReportSettings, PGRES_COMMAND_OK, error)) return false;
  const PqResult result(PQexecParams(conn, kReportStatement, 4, nullptr, values, nullptr, nullptr, 0));
  const bool counted = PQresultStatus(result.get()) == PGRES_TUPLES_OK;
  if (!counted) error = StatementFailure(conn, result.get());
  PqResult(PQexec(conn, counted ? "COMMIT" : "ROLLBACK"));
  if (!counted) return false;
  report.zone = zone.Name();
  report.since = query.since;
  report.until = query.until;
  for (int row = 0; row < PQntuples(result.get()); ++row) AddRow(result.get(), row, report);
  std::sort(report.failures.begin(), report.failures.end(),
            [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
  return true;
}

}  // namespace qx
