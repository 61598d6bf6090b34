// The Windows build carries no PostgreSQL client library: the database is
// reached from the Linux stations; here every use says so.
#include "records/RecordsDb.h"

namespace qx {
namespace {
constexpr const char* kNoClient = "this build of the program has no PostgreSQL client library";
}

bool CheckRecordsDbUrl(const std::string&, std::string& error) {
  error = kNoClient;
  return false;
}

bool RecordsDbUrlHasPassword(const std::string&) { return false; }

std::string RecordsDbLabel(const std::string&) { return "?"; }

struct RecordsDb::Connection {
  std::string databaseId;
};

RecordsDb::RecordsDb(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}
RecordsDb::~RecordsDb() = default;

std::unique_ptr<RecordsDb> RecordsDb::Connect(const std::string&, std::chrono::milliseconds, DbError& error) {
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
