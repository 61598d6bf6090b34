/*
 * Keeps one row per host and station in qx_stations and tells a watcher when something on the line
 * changes. WriteStationState replaces a station's row, and ReadStations loads all rows. A watcher
 * calls ListenToLine once on its connection, then WaitForLine repeatedly on that same connection,
 * as the server sends notifications only to sessions that listen. Failures come back as false with
 * a DbError.
 */
#include "records/StationState.h"

#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/SocketWait.h"
#include "records/IsoUtc.h"
#include "records/LineSchema.h"
#include "records/PqApi.h"
#include "records/PqResult.h"

namespace qx {
namespace {

struct ResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// Sorts a failure by the connection's state: still up means the server rejected the request,
// otherwise it counts as unreachable. The message is read from the connection, so this must run
// before another call on it replaces the text.
DbError Failure(PGconn* conn) {
  std::string message = PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return {PQstatus(conn) == CONNECTION_OK ? DbFailure::Rejected : DbFailure::Unreachable, message};
}

// The heartbeat is the database's now() on both paths, not a time sent by the station. kSelect
// subtracts it from the same clock, so a station whose clock runs wrong still shows its true
// silence.
constexpr const char* kUpsert =
    "INSERT INTO qx_stations (host, station, job_name, job_sha256, job_version, state, burning, passed, failed,"
    " last_failure, last_action, started_at, changed_at, heartbeat)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7::integer, $8::integer, $9::integer, $10, $11, $12::timestamptz,"
    " $13::timestamptz, now())"
    " ON CONFLICT (host, station) DO UPDATE SET job_name = EXCLUDED.job_name, job_sha256 = EXCLUDED.job_sha256,"
    " job_version = EXCLUDED.job_version, state = EXCLUDED.state, burning = EXCLUDED.burning,"
    " passed = EXCLUDED.passed, failed = EXCLUDED.failed, last_failure = EXCLUDED.last_failure,"
    " last_action = EXCLUDED.last_action, started_at = EXCLUDED.started_at, changed_at = EXCLUDED.changed_at,"
    " heartbeat = now()";

constexpr const char* kSelect =
    "SELECT host, station, job_name, job_sha256, job_version, state, burning, passed, failed, last_failure,"
    " last_action, extract(epoch FROM started_at)::bigint, extract(epoch FROM changed_at)::bigint,"
    " extract(epoch FROM heartbeat)::bigint, extract(epoch FROM now() - heartbeat)"
    " FROM qx_stations ORDER BY host, station";

}  // namespace

bool WriteStationState(RecordsDb& db, const StationState& s, DbError& error) {
  const std::string burning = std::to_string(s.burning), passed = std::to_string(s.passed),
                    failed = std::to_string(s.failed), started = IsoUtc(s.startedAt), changed = IsoUtc(s.changedAt);
  // These pointers only borrow the text, so the converted numbers and times above are named
  // variables that outlive the call. The order must match $1 to $13 in kUpsert.
  const char* values[] = {s.host.c_str(),        s.station.c_str(),    s.jobName.c_str(), s.jobSha256.c_str(),
                          s.jobVersion.c_str(),  s.state.c_str(),      burning.c_str(),   passed.c_str(),
                          failed.c_str(),        s.lastFailure.c_str(), s.lastAction.c_str(), started.c_str(),
                          changed.c_str()};
  PGconn* conn = db.Native();
  Result result(PQexecParams(conn, kUpsert, 13, nullptr, values, nullptr, nullptr, 0));
  if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) return true;
  // Missing rights are told apart from a passing fault.
  error = StatementFailure(conn, result.get());
  return false;
}

bool ReadStations(RecordsDb& db, std::vector<StationRow>& rows, DbError& error) {
  rows.clear();
  PGconn* conn = db.Native();
  // Rows were cleared beforehand, so a failed query leaves an empty list and not the previous one.
  Result result(PQexec(conn, kSelect));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
    error = Failure(conn);
    return false;
  }
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    const auto text = [&](int column) { return std::string(PQgetvalue(result.get(), row, column)); };
    const auto number = [&](int column) { return std::strtoll(PQgetvalue(result.get(), row, column), nullptr, 10); };
    StationRow r;
    // Columns are taken by position: a change to kSelect's list must be carried into these numbers
    // and the ones below.
    r.state = {text(0),  text(1),   text(2),   text(3),   text(4),   text(5),   static_cast<int>(number(6)),
               static_cast<int>(number(7)), static_cast<int>(number(8)), text(9), text(10), number(11), number(12)};
    r.heartbeat = number(13);
    r.silentSeconds = std::strtod(PQgetvalue(result.get(), row, 14), nullptr);
    rows.push_back(std::move(r));
  }
  return true;
}

bool ListenToLine(RecordsDb& db, DbError& error) {
  PGconn* conn = db.Native();
  Result result(PQexec(conn, (std::string("LISTEN ") + kLineChannel).c_str()));
  if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) return true;
  error = Failure(conn);
  return false;
}

// Returns true with `changed` empty when the time runs out or when what arrived was no
// notification; callers must not take true to mean news.
bool WaitForLine(RecordsDb& db, std::chrono::milliseconds timeout, std::vector<std::string>& changed,
                 DbError& error) {
  changed.clear();
  PGconn* conn = db.Native();
  const auto collect = [&] {
    // Each notification belongs to the caller once PQnotifies returns it, so its text is copied
    // before it is freed.
    while (PGnotify* note = PQnotifies(conn)) {
      changed.emplace_back(note->extra);
      PQfreemem(note);
    }
  };
  // Notifications may already have been read in along with an earlier statement's reply. The
  // socket would then stay quiet, and waiting first would hold them back for up to the whole
  // timeout.
  collect();
  if (!changed.empty()) return true;
  const SocketWaitEnd waited = WaitSocket(PQsocket(conn), false, -1, timeout);
  if (waited == SocketWaitEnd::Failed) {
    error = {DbFailure::Unreachable, "cannot wait for the records database"};
    return false;
  }
  // PQnotifies does not read the socket itself; without this step the second collect would find
  // nothing new.
  if (waited == SocketWaitEnd::Ready && !PQconsumeInput(conn)) {
    error = Failure(conn);
    return false;
  }
  collect();
  return true;
}

}  // namespace qx
