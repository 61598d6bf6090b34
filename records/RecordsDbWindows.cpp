// The Windows build carries no PostgreSQL client library: the database is
// reached from the Linux stations; here every use says so.
#include "records/RecordsDb.h"

#include <atomic>

namespace qx {
namespace {
constexpr const char* kNoClient = "this build of the program has no PostgreSQL client library";
}

bool CheckRecordsDbUrl(const std::string&, std::string& error) {
  error = kNoClient;
  return false;
}

// Without the client library the URL is read only as far as a password goes:
// a "password" anywhere, or a URI's user information with a ':'. What might
// hold one is taken to, and is then neither kept in the settings nor shown.
bool RecordsDbUrlHasPassword(const std::string& url) {
  if (url.find("password") != std::string::npos) return true;
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  const std::size_t start = scheme + 3;
  const std::string authority = url.substr(start, url.find_first_of("/?", start) - start);
  const std::size_t at = authority.rfind('@');
  return at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos;
}

std::string RecordsDbLabel(const std::string&) { return "?"; }

struct RecordsDb::Connection {
  std::string databaseId;
};

RecordsDb::RecordsDb(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}
RecordsDb::~RecordsDb() = default;

struct ConnectCancel::State {
  std::atomic<bool> cancelled{false};
};

ConnectCancel::ConnectCancel() : m_state(std::make_unique<State>()) {}
ConnectCancel::~ConnectCancel() = default;
void ConnectCancel::Cancel() { m_state->cancelled = true; }
bool ConnectCancel::Cancelled() const { return m_state->cancelled; }
int ConnectCancel::WakeHandle() const { return -1; }
bool ConnectCancel::Attach(pg_cancel*) { return !Cancelled(); }
void ConnectCancel::Detach() {}

std::unique_ptr<RecordsDb> RecordsDb::Connect(const std::string&, std::chrono::milliseconds, DbError& error,
                                              ConnectCancel*) {
  error = {DbFailure::BadUrl, kNoClient};
  return nullptr;
}

pg_conn* RecordsDb::Native() const { return nullptr; }

bool RecordsDb::Insert(const std::vector<JournalRecord>&, std::size_t&, DbError& error,
                       const std::function<void()>&) {
  error = {DbFailure::BadUrl, kNoClient};
  return false;
}

const std::string& RecordsDb::DatabaseId() const { return m_connection->databaseId; }
void RecordsDb::Cancel() {}

bool RecordsDb::Fetch(const RecordQuery&, std::vector<std::string>&, DbError& error) {
  error = {DbFailure::BadUrl, kNoClient};
  return false;
}

}  // namespace qx
