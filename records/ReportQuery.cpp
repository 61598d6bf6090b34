#include <algorithm>
#include <cstdlib>

#include "records/IsoUtc.h"
#include "records/PqResult.h"
#include "records/ReportQuery.h"
#include "records/ReportSchema.h"

namespace qx {
namespace {

// Most boards have one record: their first attempt, and whether they ever
// passed, are that record's. Only the records of retried boards, which
// qx_retries holds apart, are looked at again: a window over each board's
// records of the period finds its first attempt and whether any of them
// passed. Burns, passes and burn times come from the quarter hours' cells
// that qx_cells keeps, and from the records themselves only in the quarters
// the period's ends cut; they fold into cells of one local hour, station,
// job, slot and product, and each such cell's boards are its burns, less
// those of retried boards, plus the retried boards' first attempts in it. An
// hour is cut by date_trunc under the transaction's time zone and named in
// local time on the cells, where the two hours a clock turned back share one
// name as they do in a journal's report. The groups come from the cells per
// hour first, so that a group's hours are its rows. Failures by kind come from
// the failures' own partial index, the period's ends from the time index:
// neither needs the cells to carry them.
#define QX_IN_PERIOD(time, host)                                       \
  "($1::timestamptz IS NULL OR " time " >= $1::timestamptz)"            \
  " AND ($2::timestamptz IS NULL OR " time " < $2::timestamptz)"        \
  " AND ($3::text IS NULL OR " host " = $3::text)"

// The period's first whole quarter hour (its start, or the next quarter), and
// the quarter its end cuts (or ends before).
#define QX_FIRST_WHOLE_QUARTER "(" QX_QUARTER("$1::timestamptz - interval '1 microsecond'") " + interval '15 minutes')"
#define QX_LAST_QUARTER QX_QUARTER("$2::timestamptz")

constexpr const char* kReportStatement =
    "WITH retried AS ("
    "  SELECT time, host, job, slot, product, passed,"
    "         first_value(record_id) OVER w = record_id AS first, bool_or(passed) OVER w AS ever"
    "  FROM qx_retries WHERE " QX_IN_PERIOD("time", "host")
    "  WINDOW w AS (PARTITION BY board ORDER BY time, record_id"
    "               ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING)),"
    "retried_cells AS ("
    "  SELECT date_trunc('hour', time) AS start, host, job, slot, product,"
    "         count(*) AS attempts, count(*) FILTER (WHERE passed) AS passed, count(*) FILTER (WHERE first) AS boards,"
    "         count(*) FILTER (WHERE first AND passed) AS first_passed,"
    "         count(*) FILTER (WHERE first AND ever) AS final_passed"
    "  FROM retried GROUP BY 1, 2, 3, 4, 5),"
    // Whole quarter hours of the period from their cells, the records of the
    // quarters it cuts (at its ends) one by one.
    "quarters AS ("
    "  SELECT quarter AS time, host, job, slot, product, attempts, passed, microseconds, slowest FROM qx_cells"
    "  WHERE ($1::timestamptz IS NULL OR quarter >= " QX_FIRST_WHOLE_QUARTER ")"
    "    AND ($2::timestamptz IS NULL OR quarter < " QX_LAST_QUARTER ") AND ($3::text IS NULL OR host = $3::text)"
    "  UNION ALL"
    "  SELECT time, host, job, slot, product, 1, passed::integer, round(coalesce(seconds, 0) * 1000000)::bigint,"
    "         coalesce(seconds, 0)"
    "  FROM qx_records WHERE " QX_IN_PERIOD("time", "host")
    "    AND (($1::timestamptz IS NOT NULL AND time < " QX_FIRST_WHOLE_QUARTER ")"
    "         OR ($2::timestamptz IS NOT NULL AND time >= " QX_LAST_QUARTER "))),"
    "record_cells AS ("
    "  SELECT date_trunc('hour', time) AS start, host, job, slot, product,"
    "         sum(attempts)::integer AS attempts, sum(passed)::integer AS passed,"
    "         sum(microseconds)::double precision AS microseconds, max(slowest) AS slowest"
    "  FROM quarters GROUP BY 1, 2, 3, 4, 5),"
    // Integers, not the bigint of count(), and whole microseconds as doubles
    // (exact to 2^53): their sums stay off numeric arithmetic.
    "cells AS ("
    "  SELECT r.start, r.host, r.job, r.slot, r.product, r.attempts, r.passed, r.microseconds, r.slowest,"
    "         (r.attempts - coalesce(m.attempts, 0) + coalesce(m.boards, 0))::integer AS boards,"
    "         (r.passed - coalesce(m.passed, 0) + coalesce(m.first_passed, 0))::integer AS first_passed,"
    "         (r.passed - coalesce(m.passed, 0) + coalesce(m.final_passed, 0))::integer AS final_passed"
    "  FROM record_cells r LEFT JOIN retried_cells m USING (start, host, job, slot, product)),"
    R"SQL(
local AS (SELECT date_trunc('hour', start AT TIME ZONE $4::text) AS hour, * FROM cells),
by_hour AS (
  SELECT GROUPING(host, job, slot, product) AS sets, hour, host, job, slot, product,
         sum(attempts)::integer AS attempts, sum(passed)::integer AS passed, sum(boards)::integer AS boards,
         sum(first_passed)::integer AS first_passed, sum(final_passed)::integer AS final_passed,
         sum(microseconds) AS microseconds, max(slowest) AS slowest
  FROM local GROUP BY hour, GROUPING SETS ((), (host), (job), (slot), (product), (host, slot)))
SELECT 16 + sets, NULL, host, job, slot, product, sum(attempts), sum(passed), sum(boards), sum(first_passed),
       sum(final_passed), count(*), sum(microseconds)::bigint, max(slowest)
FROM by_hour GROUP BY sets, host, job, slot, product
UNION ALL
SELECT sets, to_char(hour, 'YYYY-MM-DD HH24:00'), NULL, NULL, NULL, NULL, attempts, passed, boards, first_passed,
       final_passed, 1, microseconds::bigint, slowest
FROM by_hour WHERE sets = 15
UNION ALL
SELECT -1, NULL, NULL, NULL, NULL, kind, count(*), 0, 0, 0, 0, 0, 0, 0
FROM qx_records
WHERE NOT passed AND )SQL" QX_IN_PERIOD("time", "host") R"SQL(
GROUP BY kind
UNION ALL
SELECT -2, NULL, NULL, NULL, NULL, NULL, extract(epoch FROM min(time))::bigint, extract(epoch FROM max(time))::bigint,
       0, 0, 0, 0, 0, 0
FROM qx_records
WHERE )SQL" QX_IN_PERIOD("time", "host");

#undef QX_IN_PERIOD
#undef QX_FIRST_WHOLE_QUARTER
#undef QX_LAST_QUARTER

// One statement's settings: cells in memory, no compiling of a query that runs
// once, no parallel workers (on a small server they cost more CPU than they
// save time), and hours cut in the report's zone.
constexpr const char* kReportSettings =
    "BEGIN; SET LOCAL jit = off; SET LOCAL work_mem = '256MB'; SET LOCAL max_parallel_workers_per_gather = 0";
constexpr const char* kReportZone = "SELECT set_config('TimeZone', $1, true)";

// GROUPING()'s bits, with hour's (16) before them: a set bit is a column the row
// is not grouped by; failures by kind and the period's ends come as rows of their own.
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

bool SetZone(PGconn* conn, const ReportZone& zone, DbError& error) {
  const char* name = zone.Name().c_str();
  const PqResult result(PQexecParams(conn, kReportZone, 1, nullptr, &name, nullptr, nullptr, 0));
  if (PQresultStatus(result.get()) == PGRES_TUPLES_OK) return true;
  error = StatementFailure(conn, result.get());
  return false;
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
  if (!SetZone(conn, zone, error)) {
    PqResult(PQexec(conn, "ROLLBACK"));
    return false;
  }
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
