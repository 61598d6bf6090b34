#pragma once
// The records database: one connection through PostgreSQL's client library.
// Every call blocks for a bounded time (the connection's network timeouts and
// the session's statement and lock timeouts) and another thread may cancel
// it; none is made on a burn's thread. Values travel only as
// parameters of statements, never inside their text.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/JournalRecord.h"

struct pg_conn;    // the client library's connection
struct pg_cancel;  // and its handle for cancelling a statement

namespace qx {

enum class DbFailure {
  None,
  BadUrl,       // the URL cannot be parsed: waiting will not heal it
  Refused,      // lasting until someone acts: credentials, the database, the schema, rights
  Unreachable,  // no server answered, or the connection broke: try again later
  Busy,         // the server cannot now (a timeout, a cancel, a full disk, read-only): try again later
  Rejected,     // the server refused a record's own values
};

struct DbError {
  DbFailure kind = DbFailure::None;
  std::string message;  // the client library's words; never holds the password
};

// What `report` asks of the database; empty fields do not filter.
struct RecordQuery {
  std::optional<std::int64_t> since;  // seconds since 1970, inclusive
  std::optional<std::int64_t> until;  // exclusive
  std::optional<std::string> host;
};

// False with the reason when the client library cannot parse `url`.
// A URI with a second '@' before its host is refused: the client library
// would take a password's tail for the host and print it.
bool CheckRecordsDbUrl(const std::string& url, std::string& error);
// True when the URL carries a password (settings must never keep one).
bool RecordsDbUrlHasPassword(const std::string& url);
// The URL's database, host, port and user, never its password: names the
// database in messages and in the forwarding cursor.
std::string RecordsDbLabel(const std::string& url);

// Lets another thread give up a connect in progress (an operator's Stop
// while a run's start check waits on the server). Cancel() is safe from any
// thread and returns soon: a connect still waiting for the server's answer
// stops waiting at once, a statement the connect runs (the schema's check,
// which may wait on another session's lock) is cancelled on the server, and
// the connection is closed on the connecting thread. Once cancelled, it stays so.
class ConnectCancel {
 public:
  ConnectCancel();
  ~ConnectCancel();
  ConnectCancel(const ConnectCancel&) = delete;
  ConnectCancel& operator=(const ConnectCancel&) = delete;

  void Cancel();
  bool Cancelled() const;

  // For the connecting thread: readable once cancelled (-1 where there is none).
  std::intptr_t WakeHandle() const;
  // The running statements' cancel handle while they run; false when
  // cancelled already. Detach before the handle is freed.
  bool Attach(pg_cancel* statements);
  void Detach();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

class RecordsDb {
 public:
  // Connects within `timeout`, creating what is missing of the schema; null with `error` otherwise.
  // `cancel`, when given, may end the connect early (a Busy failure then).
  static std::unique_ptr<RecordsDb> Connect(const std::string& url, std::chrono::milliseconds timeout,
                                            DbError& error, ConnectCancel* cancel = nullptr);
  ~RecordsDb();
  RecordsDb(const RecordsDb&) = delete;
  RecordsDb& operator=(const RecordsDb&) = delete;

  // Stores the records in one statement; a record already there (by
  // `record_id`) is left as it is. `added` counts the new ones.
  // `whileStoring`, when given, runs once the records are on their way and
  // the server stores them: the caller's time to make the next batch ready.
  bool Insert(const std::vector<JournalRecord>& records, std::size_t& added, DbError& error,
              const std::function<void()>& whileStoring = {});
  // Each stored record as the journal line it came from (as JSON text), oldest first.
  bool Fetch(const RecordQuery& query, std::vector<std::string>& records, DbError& error);
  // The database's own identity (a UUID made with its schema): names it in
  // the forwarding cursor whatever URL reached it.
  const std::string& DatabaseId() const;
  // Asks the server to cancel the statement running now; safe from any thread.
  void Cancel();
  // The open connection, for the statements that other files of records/ make.
  pg_conn* Native() const;

 private:
  struct Connection;
  explicit RecordsDb(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> m_connection;
};

}  // namespace qx
