/*
 * Connects to a PostgreSQL database through libpq, stores journal records in batches and reads
 * them back as JSON text. Connecting runs against a deadline and ends with the session's timeouts
 * set and the schema ensured, so a RecordsDb exists only once both succeeded. Each record becomes
 * one row of text values in a fixed column order; a batch goes out by COPY first, and by INSERT
 * when the server rejects the COPY. Another thread can end a connect through ConnectCancel and a
 * running statement through RecordsDb::Cancel. Failures come back as a DbError whose kind decides
 * what happens next.
 */
#include "records/RecordsDb.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <algorithm>
#include <ctime>

#include "platform/SocketWait.h"
#include "records/IsoUtc.h"
#include "records/PqApi.h"
#include "records/PqResult.h"
#include "records/RecordsSchema.h"
#include "records/RecordsSchemaSetup.h"

namespace qx {
namespace {

// Every statement ends within these, a lock held by another session included.
constexpr const char* kSessionTimeouts = "SET statement_timeout = '20s'; SET lock_timeout = '5s'";

// Authorisation (28), a database that does not exist (3D000) and missing
// rights (42501) stay as they are however long the station waits.
bool IsLasting(const std::string& sqlState) {
  // The first test takes the whole class by its prefix, 28P01 for example. An empty code matches
  // nothing, so an error without one counts as passing.
  return sqlState.rfind("28", 0) == 0 || sqlState == "3D000" || sqlState == "42501";
}

// The connection's error text carries "FATAL:  28P01: ..." when verbose.
std::string SqlStateIn(const std::string& message) {
  for (const char* severity : {"FATAL:  ", "ERROR:  "}) {
    const auto at = message.find(severity);
    if (at == std::string::npos) continue;
    // In "FATAL:  28P01: ..." the severity takes 8 characters, the code the next 5, and the colon
    // stands at offset 13. The size test has to come first: compare throws when its start lies
    // past the end of the text.
    const std::string code = message.substr(at + std::strlen(severity), 5);
    if (code.size() == 5 && message.compare(at + std::strlen(severity) + 5, 1, ":") == 0) return code;
  }
  return {};
}

// A URI's authority ends at the first '/', '?' or '#' after "//"; two '@' in it
// mean an unescaped '@' in the user name or password.
bool HasTwoAts(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos || (url.rfind("postgres", 0) != 0)) return false;
  const auto from = scheme + 3;
  const auto to = url.find_first_of("/?#", from);
  const std::string authority = url.substr(from, to == std::string::npos ? std::string::npos : to - from);
  const auto first = authority.find('@');
  return first != std::string::npos && authority.find('@', first + 1) != std::string::npos;
}

// False at the deadline, or as soon as `wake` (-1: none) is signalled.
bool WaitForConnect(PGconn* conn, bool forReading, std::chrono::steady_clock::time_point deadline,
                    std::intptr_t wake) {
  // The time left is cut to whole milliseconds, so less than one counts as the deadline reached.
  // The socket is asked for anew on each wait, since libpq may change it between polls.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  return WaitSocket(PQsocket(conn), !forReading, wake, left) == SocketWaitEnd::Ready;
}

// INSERT hands its values over as C strings, so a NUL left in would cut the text there. Each
// replacement puts in three bytes, none of them NUL, so searching from the start again comes to an
// end.
std::string NoNul(std::string text) {
  // Text columns and jsonb take no NUL character: it is shown as U+FFFD.
  for (std::size_t at; (at = text.find('\0')) != std::string::npos;) text.replace(at, 1, "\xEF\xBF\xBD");
  return text;
}

// The same inside the record's JSON, before it is written out (where a NUL
// would become the escape "\u0000" that jsonb refuses), keys included.
nlohmann::json WithoutNul(const nlohmann::json& value) {
  if (value.is_string()) return NoNul(value.get<std::string>());
  if (value.is_array()) {
    nlohmann::json copy = nlohmann::json::array();
    for (const auto& item : value) copy.push_back(WithoutNul(item));
    return copy;
  }
  if (value.is_object()) {
    nlohmann::json copy = nlohmann::json::object();
    for (auto it = value.begin(); it != value.end(); ++it) copy[NoNul(it.key())] = WithoutNul(it.value());
    return copy;
  }
  return value;
}

// Looks through strings, keys and nested values without copying, and stops at the first NUL, so a
// record without one costs a walk and no copy.
bool HoldsNul(const nlohmann::json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (value.is_object())
    for (auto it = value.begin(); it != value.end(); ++it)
      if (it.key().find('\0') != std::string::npos || HoldsNul(it.value())) return true;
  if (value.is_array())
    for (const auto& item : value)
      if (HoldsNul(item)) return true;
  return false;
}

// The record's JSON as jsonb takes it; copied only when it holds a NUL.
std::string RecordText(const nlohmann::json& object) {
  // By default dump throws on text that is not valid UTF-8. With this handler the bad bytes are
  // written as U+FFFD, and one odd string does not end the whole batch with an exception.
  constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  return HoldsNul(object) ? WithoutNul(object).dump(-1, ' ', false, kReplace) : object.dump(-1, ' ', false, kReplace);
}

// A missing key or a value of another type gives a null column, not an error. The record's full
// JSON goes into its own column, so the value is still there.
std::optional<std::string> Text(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return NoNul(it->get<std::string>());
}

// Digits only: "1A2B" passes, while "0x1A2B" gives null because of the 'x', and so does an empty
// string.
std::optional<std::string> HexText(const nlohmann::json& object, const char* key) {
  auto text = Text(object, key);
  if (!text || text->empty() ||
      !std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
    return std::nullopt;
  return text;
}

// Gives null for a number its column could not hold, which would otherwise make the server refuse
// the row. With INT_MAX as the limit, 2147483647 passes and 2147483648 does not. A number with a
// fraction part, even 4.0, is no integer here.
std::optional<std::string> Integer(const nlohmann::json& object, const char* key, std::int64_t limit) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  // Unsigned values are compared as unsigned: one above LLONG_MAX read as signed would turn
  // negative and could slip under the limit.
  if (it->is_number_unsigned() ? it->get<std::uint64_t>() > static_cast<std::uint64_t>(limit)
                               : it->get<std::int64_t>() < -limit || it->get<std::int64_t>() > limit)
    return std::nullopt;
  return it->dump();
}

std::optional<std::string> Boolean(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return std::string(it->get<bool>() ? "true" : "false");
}

// One record's parameters, in the order of kRecordColumns.
std::vector<std::optional<std::string>> Parameters(const JournalRecord& r) {
  const auto& o = r.object;
  char seconds[32];
  // 17 significant digits bring a double back exactly. The text is sent only when the record's
  // JSON has "seconds"; otherwise the column stays null rather than showing a made-up figure.
  std::snprintf(seconds, sizeof seconds, "%.17g", r.seconds);
  // The order here must follow kRecordColumns, as COPY and INSERT both match values to columns by
  // position alone. A column added there needs its value at the same place here.
  return {r.recordId,
          IsoUtc(r.time),
          NoNul(r.host),
          Text(o, "board_path"),
          Text(o, "board_name"),
          Text(o, "serial"),
          HexText(o, "vid"),
          HexText(o, "pid"),
          HexText(o, "chip_code"),
          Text(o, "image_file"),
          HexText(o, "image_sha256"),
          Integer(o, "image_length", LLONG_MAX),
          Integer(o, "mem_size", INT_MAX),
          Text(o, "crc_type"),
          Text(o, "area"),
          Text(o, "chip_version"),
          HexText(o, "crc_expected"),
          HexText(o, "crc_read"),
          std::string(r.passed ? "true" : "false"),
          Boolean(o, "verified"),
          NoNul(r.reason),
          o.contains("seconds") ? std::optional<std::string>(seconds) : std::nullopt,
          RecordText(o)};
}

// Parameters are numbered on through all rows: at 23 values a row, the second row starts at $24.
// The protocol takes at most 65535 parameters in one statement, which bounds a batch at 2849
// records. An id that is in the table, or twice in the batch, is skipped without failing the rest.
std::string InsertStatement(std::size_t rows) {
  std::string sql = "INSERT INTO qx_records (";
  for (std::size_t c = 0; c < kRecordColumns.size(); ++c) sql += (c ? ", " : "") + std::string(kRecordColumns[c]);
  sql += ") VALUES ";
  std::size_t parameter = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    sql += r ? ", (" : "(";
    for (std::size_t c = 0; c < kRecordColumns.size(); ++c) sql += (c ? ", $" : "$") + std::to_string(++parameter);
    sql += ")";
  }
  return sql + " ON CONFLICT (record_id) DO NOTHING";
}

// COPY's text format: a tab between columns, \N for a null, and a backslash
// before each character that would end a column or a row.
void AppendCopyRow(std::string& data, const std::vector<std::optional<std::string>>& values) {
  for (std::size_t c = 0; c < values.size(); ++c) {
    if (c) data += '\t';
    // A null and the text "\N" stay apart, because the backslash of a real value is doubled below.
    if (!values[c]) {
      data += "\\N";
      continue;
    }
    for (const char ch : *values[c]) {
      switch (ch) {
        case '\\': data += "\\\\"; break;
        case '\t': data += "\\t"; break;
        case '\n': data += "\\n"; break;
        case '\r': data += "\\r"; break;
        default: data += ch;
      }
    }
  }
  data += '\n';
}

std::string CopyStatement() {
  std::string sql = "COPY qx_records (";
  for (std::size_t c = 0; c < kRecordColumns.size(); ++c) sql += (c ? ", " : "") + std::string(kRecordColumns[c]);
  return sql + ") FROM STDIN";
}

// The whole batch in one COPY, the server's fastest way in: all or nothing,
// and refused whole by a record_id the table holds already. The rows go out
// in pieces as they are written, so the server stores while the rest is written.
bool CopyRecords(PGconn* conn, const std::vector<JournalRecord>& records, std::size_t& added, DbError& error,
                 const std::function<void()>& whileStoring) {
  // Rows are gathered to at least 256 KiB before they are sent, so that small records do not each
  // cost a call.
  constexpr std::size_t kPiece = 256 << 10;
  PqResult started(PQexec(conn, CopyStatement().c_str()));
  // Any other status means the server did not enter COPY mode, and no rows may be sent.
  if (PQresultStatus(started.get()) != PGRES_COPY_IN) {
    error = StoreFailure(conn, started.get());
    return false;
  }
  std::string data;
  bool sent = true;
  for (std::size_t i = 0; i < records.size() && sent; ++i) {
    AppendCopyRow(data, Parameters(records[i]));
    // The size is looked at after a whole row, so a piece ends between rows and passes 256 KiB by
    // less than one row. The last record sends whatever has gathered, however little.
    if (data.size() < kPiece && i + 1 < records.size()) continue;
    sent = PQputCopyData(conn, data.data(), static_cast<int>(data.size())) == 1;
    data.clear();
  }
  // Ended either way: a COPY cut short by the client stores nothing.
  const bool ended = PQputCopyEnd(conn, sent ? nullptr : "the batch could not be sent whole") == 1;
  // Runs after the last byte is handed over and before the answer is read, so the caller's work
  // overlaps with the server's. The connection is still busy with the COPY, so the callback must
  // not use it.
  if (sent && ended && whileStoring) whileStoring();
  // The first result is the COPY's outcome. The others are read until null, because libpq takes no
  // new statement on the connection before that, and the INSERT that may follow needs it.
  PqResult result(PQgetResult(conn));
  while (PGresult* more = PQgetResult(conn)) PQclear(more);
  if (!sent || !ended || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
    error = StoreFailure(conn, result.get());
    return false;
  }
  // The server reports the count as text, such as "1000".
  added = static_cast<std::size_t>(std::strtoull(PQcmdTuples(result.get()), nullptr, 10));
  return true;
}

}  // namespace

// Owns both libpq handles, so each early return while connecting closes the connection and frees
// the cancel handle. PQfinish accepts null, which covers a connection that could not be allocated.
struct RecordsDb::Connection {
  PGconn* conn = nullptr;
  PGcancel* cancel = nullptr;
  std::string databaseId;
  ~Connection() {
    if (cancel) PQfreeCancel(cancel);
    PQfinish(conn);
  }
};

// Shared by the connecting thread and the one that cancels. The mutex guards the flag and
// `statements`, which is borrowed from the Connection and set only between Attach and Detach.
struct ConnectCancel::State {
  mutable std::mutex mutex;
  bool cancelled = false;
  WakeSignal wake;  // given once on Cancel: wakes a connect's wait
  PGcancel* statements = nullptr;
};

ConnectCancel::ConnectCancel() : m_state(std::make_unique<State>()) {}
ConnectCancel::~ConnectCancel() = default;

// The lock is held through PQcancel on purpose: Detach waits for it, so the connecting thread
// cannot free the handle while it is in use. A second call does nothing, and the cancelled state
// is never taken back.
void ConnectCancel::Cancel() {
  std::lock_guard lock(m_state->mutex);
  if (m_state->cancelled) return;
  m_state->cancelled = true;
  m_state->wake.Signal();
  // The server answered already: it is asked to cancel what it runs for us.
  char ignored[256];
  if (m_state->statements) PQcancel(m_state->statements, ignored, sizeof ignored);
}

bool ConnectCancel::Cancelled() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->cancelled;
}

std::intptr_t ConnectCancel::WakeHandle() const { return m_state->wake.Handle(); }

// The flag is tested and the handle stored under one lock. A Cancel therefore either came before
// and is seen here, or comes later and finds the handle; none falls between.
bool ConnectCancel::Attach(PGcancel* statements) {
  std::lock_guard lock(m_state->mutex);
  if (m_state->cancelled) return false;
  m_state->statements = statements;
  return true;
}

void ConnectCancel::Detach() {
  std::lock_guard lock(m_state->mutex);
  m_state->statements = nullptr;
}

bool CheckRecordsDbUrl(const std::string& url, std::string& error) {
  if (!LoadPq(error)) return false;
  char* message = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &message);
  if (!options) {
    error = "cannot use the records database URL: " + (message ? TrimmedText(message) : std::string("out of memory"));
    PQfreemem(message);
    return false;
  }
  PQconninfoFree(options);
  // libpq itself accepts such a URL: it ends the user and password at the first '@' and takes the
  // rest as part of the host. Without this test the operator would see a puzzling failure to find
  // that host.
  if (HasTwoAts(url)) {
    error = "cannot use the records database URL: it holds two '@' before the host; write an '@' of a user "
            "name or password as %40";
    return false;
  }
  return true;
}

bool RecordsDbUrlHasPassword(const std::string& url) {
  std::string unloaded;
  PQconninfoOption* options = LoadPq(unloaded) ? PQconninfoParse(url.c_str(), nullptr) : nullptr;
  // When the URL cannot be parsed, the answer leans towards yes: the word "password" or an '@' is
  // enough. A password that is present but empty counts as none when it can be parsed.
  if (!options) return url.find("password") != std::string::npos || url.find('@') != std::string::npos;
  bool has = false;
  for (auto* o = options; o->keyword; ++o)
    if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) has = true;
  PQconninfoFree(options);
  return has;
}

// Builds the label from chosen options, and the password is not among them. User u, database d,
// host h and port 5433 give "u@d on h:5433". A URL that cannot be parsed gives "?" and not its own
// text, which might hold a password.
std::string RecordsDbLabel(const std::string& url) {
  std::string unloaded;
  PQconninfoOption* options = LoadPq(unloaded) ? PQconninfoParse(url.c_str(), nullptr) : nullptr;
  if (!options) return "?";
  std::map<std::string, std::string> given;
  for (auto* o = options; o->keyword; ++o)
    if (o->val) given[o->keyword] = o->val;
  PQconninfoFree(options);
  std::string label = given.count("dbname") ? given["dbname"] : "(default database)";
  if (given.count("user")) label = given["user"] + "@" + label;
  if (given.count("service")) label += " of service " + given["service"];
  if (given.count("host")) label += " on " + given["host"];
  if (given.count("port")) label += ":" + given["port"];
  return label;
}

RecordsDb::RecordsDb(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}
RecordsDb::~RecordsDb() = default;

// Returns null with `error` filled on each failure. A cancel is reported as Busy, so the caller
// can tell it from a server that did not answer.
std::unique_ptr<RecordsDb> RecordsDb::Connect(const std::string& url, std::chrono::milliseconds timeout,
                                              DbError& error, ConnectCancel* cancel) {
  std::string parseError;
  if (!CheckRecordsDbUrl(url, parseError)) {
    error = {DbFailure::BadUrl, parseError};
    return nullptr;
  }
  // Defaults the URL may override: a dead network link is noticed in seconds, not minutes.
  const char* keywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
                            "tcp_user_timeout", "application_name", "dbname", nullptr};
  // dbname must stay last: the final argument 1 of PQconnectStartParams makes libpq expand the URL
  // found there, and later settings replace earlier ones. A default placed after it would override
  // the URL.
  const char* values[] = {"10", "10", "5", "3", "15000", "qxprog", url.c_str(), nullptr};
  auto connection = std::make_unique<Connection>();
  connection->conn = PQconnectStartParams(keywords, values, 1);
  PGconn* conn = connection->conn;
  if (!conn) {
    error = {DbFailure::Unreachable, "out of memory"};
    return nullptr;
  }
  // The server's error code names a refusal apart from a network failure.
  PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
  // One deadline for the whole handshake, however many rounds it takes. The session and schema
  // statements after it are not measured against it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const DbError cancelled{DbFailure::Busy, "the connect was cancelled"};
  // libpq wants the first wait to be for writing, before PQconnectPoll has been called at all.
  PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
  while (PQstatus(conn) != CONNECTION_BAD && polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
    if (!WaitForConnect(conn, polling == PGRES_POLLING_READING, deadline, cancel ? cancel->WakeHandle() : -1)) {
      // Given up unanswered: the connection is closed here, on the connecting thread.
      error = cancel && cancel->Cancelled() ? cancelled
                                            : DbError{DbFailure::Unreachable, "no answer from the records database within " +
                                                                                  std::to_string(timeout.count()) + " ms"};
      return nullptr;
    }
    polling = PQconnectPoll(conn);
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string message = TrimmedText(PQerrorMessage(conn));
    // When the server asks for a password and none was given, libpq gives up by itself and the
    // message may carry no code, so this case is asked for separately.
    const bool lasting = PQconnectionNeedsPassword(conn) || IsLasting(SqlStateIn(message));
    error = {lasting ? DbFailure::Refused : DbFailure::Unreachable, OperatorText(message)};
    return nullptr;
  }
  // From here on a failed statement's result carries its code as a field, and the longer messages
  // are no longer needed.
  PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
  // The server's notices are not for the operator.
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  // The cancel handle is separate from the connection, so another thread may use it while this one
  // waits in a statement.
  connection->cancel = PQgetCancel(conn);
  // Catches a cancel that came after the last wait. From here until Detach a cancel reaches the
  // running statement instead of the socket wait.
  if (cancel && !cancel->Attach(connection->cancel)) {
    error = cancelled;
    return nullptr;
  }
  // The order matters: with the timeouts set first, the schema's statements are bound by them too.
  // The second call also fills in the database's id.
  const bool ready = RunStatement(conn, kSessionTimeouts, PGRES_COMMAND_OK, error) &&
                     EnsureRecordsSchema(conn, connection->databaseId, error);
  // Comes before each return below, since leaving destroys the connection and with it the handle
  // that Cancel would use.
  if (cancel) cancel->Detach();
  // A cancelled statement fails with the server's own message, which is replaced here. A cancel
  // that came too late to stop anything still gives up the finished connection.
  if (cancel && cancel->Cancelled()) error = cancelled;
  if (!ready || (cancel && cancel->Cancelled())) return nullptr;
  return std::unique_ptr<RecordsDb>(new RecordsDb(std::move(connection)));
}

const std::string& RecordsDb::DatabaseId() const { return m_connection->databaseId; }

// Meant for another thread while a statement runs: it touches only the cancel handle, not the
// connection. The object must live until the call returns. The statement then ends with an error
// in the thread that runs it.
void RecordsDb::Cancel() {
  char ignored[256];
  if (m_connection->cancel) PQcancel(m_connection->cancel, ignored, sizeof ignored);
}

pg_conn* RecordsDb::Native() const { return m_connection->conn; }

// `added` counts rows newly stored, not records handled: of 1000 records with 10 in the table
// already, the COPY is rejected, the INSERT skips the 10 and `added` is 990. A single record goes
// straight to INSERT. `whileStoring` runs at most once, and not at all for a single record or a
// COPY that never got going, so the caller cannot count on it.
bool RecordsDb::Insert(const std::vector<JournalRecord>& records, std::size_t& added, DbError& error,
                       const std::function<void()>& whileStoring) {
  added = 0;
  if (records.empty()) return true;
  PGconn* conn = m_connection->conn;
  if (records.size() > 1) {
    if (CopyRecords(conn, records, added, error, whileStoring)) return true;
    // A record the table holds already (a batch sent again after a crash) or
    // one the server refuses: the statement below skips the one, and the
    // caller finds the other.
    if (error.kind != DbFailure::Rejected) return false;
    // The COPY's rejection is settled by the INSERT, so a success must not leave it behind in
    // `error`.
    error = {};
  }
  std::vector<std::optional<std::string>> values;
  values.reserve(records.size() * kRecordColumns.size());
  for (const auto& record : records)
    for (auto& value : Parameters(record)) values.push_back(std::move(value));
  std::vector<const char*> pointers;
  pointers.reserve(values.size());
  // Pointers are taken only once `values` is complete, since a vector that grows moves its
  // strings. A null pointer is sent as an SQL null, apart from an empty string.
  for (const auto& value : values) pointers.push_back(value ? value->c_str() : nullptr);
  // No parameter types are given: the server takes them from the columns. The statement stores all
  // its rows or, on an error, none.
  PqResult result(PQexecParams(conn, InsertStatement(records.size()).c_str(), static_cast<int>(pointers.size()),
                             nullptr, pointers.data(), nullptr, nullptr, 0));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
    error = StoreFailure(conn, result.get());
    return false;
  }
  added = static_cast<std::size_t>(std::strtoull(PQcmdTuples(result.get()), nullptr, 10));
  return true;
}

// `since` is included and `until` is not, so ranges that share a bound, such as 10:00 to 11:00 and
// 11:00 to 12:00, return a record of 11:00 once. A bound or host left out is sent as null and
// switches its condition off. Records of equal time are ordered by id, which keeps the order the
// same between calls.
bool RecordsDb::Fetch(const RecordQuery& query, std::vector<std::string>& records, DbError& error) {
  records.clear();
  const std::optional<std::string> since = query.since ? std::optional(IsoUtc(*query.since)) : std::nullopt;
  const std::optional<std::string> until = query.until ? std::optional(IsoUtc(*query.until)) : std::nullopt;
  const char* values[] = {since ? since->c_str() : nullptr, until ? until->c_str() : nullptr,
                          query.host ? query.host->c_str() : nullptr};
  PGconn* conn = m_connection->conn;
  // The casts are needed: a bare parameter in an IS NULL test gives the server nothing to tell its
  // type by. The whole result is held in memory before the first row is read.
  PqResult result(PQexecParams(conn,
                             "SELECT record::text FROM qx_records"
                             " WHERE ($1::timestamptz IS NULL OR time >= $1::timestamptz)"
                             " AND ($2::timestamptz IS NULL OR time < $2::timestamptz)"
                             " AND ($3::text IS NULL OR host = $3::text)"
                             " ORDER BY time, record_id",
                             3, nullptr, values, nullptr, nullptr, 0));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
    error = StatementFailure(conn, result.get());
    return false;
  }
  const int rows = PQntuples(result.get());
  records.reserve(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) records.emplace_back(PQgetvalue(result.get(), i, 0));
  return true;
}

}  // namespace qx
