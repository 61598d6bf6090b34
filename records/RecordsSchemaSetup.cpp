/*
 * Brings a connected database to the schema version this program knows and reads its identity. A
 * plain look comes first, so a database that is ready costs a few reads and no lock. Creation and
 * migration each run in a transaction of their own under one advisory lock, and read the version
 * again once they hold it, because another station may have done the work meanwhile.
 */
#include "records/RecordsSchemaSetup.h"

#include <cstdlib>

#include "records/LineSchema.h"
#include "records/PqResult.h"
#include "records/RecordsSchema.h"
#include "records/ReportSchema.h"

namespace qx {
namespace {

// Any one number, the same for every station: serialises the first creation of the schema.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(5140682937143271042)";

// to_regclass gives NULL for a missing table instead of an error. A database that lacks only
// qx_database also counts as incomplete, and CreateMissing then adds just the identity.
constexpr const char* kAllPresent =
    "SELECT to_regclass('qx_schema') IS NOT NULL AND to_regclass('qx_records') IS NOT NULL"
    " AND to_regclass('qx_database') IS NOT NULL";

// A boolean arrives as the text "t" or "f".
bool SchemaPresent(PGconn* conn, bool& present, DbError& error) {
  PqResult result;
  if (!RunStatement(conn, kAllPresent, PGRES_TUPLES_OK, error, &result)) return false;
  present = PQntuples(result.get()) == 1 && PQgetvalue(result.get(), 0, 0)[0] == 't';
  return true;
}

// max() over an empty table still returns one row, holding NULL, which is read as version 0:
// nothing created yet.
bool KeptVersion(PGconn* conn, int& version, DbError& error) {
  PqResult result;
  if (!RunStatement(conn, "SELECT max(version) FROM qx_schema", PGRES_TUPLES_OK, error, &result)) return false;
  version = PQgetisnull(result.get(), 0, 0) ? 0 : std::atoi(PQgetvalue(result.get(), 0, 0));
  return true;
}

// The chain stops at the first failure. The lock comes before the first CREATE and lasts until the
// transaction ends, so a second station waits, then reads version 1 or later and skips the
// creation script.
bool CreateMissing(PGconn* conn, DbError& error) {
  int version = 0;
  const bool made =
      RunStatement(conn, "BEGIN", PGRES_COMMAND_OK, error) && RunStatement(conn, kSchemaLock, PGRES_TUPLES_OK, error) &&
      RunStatement(conn, "CREATE TABLE IF NOT EXISTS qx_schema (version integer NOT NULL)", PGRES_COMMAND_OK,
                   error) &&
      KeptVersion(conn, version, error) &&
      (version != 0 || RunStatement(conn, kCreateSchemaV1, PGRES_COMMAND_OK, error)) &&
      RunStatement(conn, kCreateDatabaseId, PGRES_COMMAND_OK, error) &&
      RunStatement(conn, "COMMIT", PGRES_COMMAND_OK, error);
  // The result of the rollback is not looked at, so `error` keeps the failure that stopped the
  // chain.
  if (!made) PqResult(PQexec(conn, "ROLLBACK"));
  return made;
}

// Version 1 to 2: the report's typed columns, filled from the records' JSON,
// and the stations' table; 2 to 3: what the report counts, kept as records arrive.
// Under the same lock, so one station migrates.
bool Migrate(PGconn* conn, DbError& error) {
  int version = 0;
  // From version 1 both scripts run in order, from version 2 only the second. A station that
  // waited for the lock finds version 3 and runs neither.
  const bool migrated =
      RunStatement(conn, "BEGIN", PGRES_COMMAND_OK, error) && RunStatement(conn, kSchemaLock, PGRES_TUPLES_OK, error) &&
      KeptVersion(conn, version, error) &&
      (version >= 2 || RunStatement(conn, kMigrateSchemaV2, PGRES_COMMAND_OK, error)) &&
      (version >= 3 || RunStatement(conn, kMigrateSchemaV3, PGRES_COMMAND_OK, error)) &&
      RunStatement(conn, "COMMIT", PGRES_COMMAND_OK, error);
  if (!migrated) PqResult(PQexec(conn, "ROLLBACK"));
  return migrated;
}

// min() yields one row in any case: NULL when the table is empty, which is refused, and otherwise
// the same id for every station even if there were several rows.
bool ReadDatabaseId(PGconn* conn, std::string& databaseId, DbError& error) {
  PqResult result;
  if (!RunStatement(conn, "SELECT min(id::text) FROM qx_database", PGRES_TUPLES_OK, error, &result)) return false;
  if (PQgetisnull(result.get(), 0, 0)) {
    error = {DbFailure::Refused, "the records database has no identity row in qx_database"};
    return false;
  }
  databaseId = PQgetvalue(result.get(), 0, 0);
  return true;
}

}  // namespace

// A new database is created at version 1 and then migrated like an old one. If that migration
// fails, version 1 stays committed and the next call resumes from there.
bool EnsureRecordsSchema(PGconn* conn, std::string& databaseId, DbError& error) {
  bool present = false;
  if (!SchemaPresent(conn, present, error)) return false;
  if (!present && !CreateMissing(conn, error)) return false;
  int version = 0;
  if (!KeptVersion(conn, version, error)) return false;
  // A newer schema is refused before any migration or use, since this program cannot know what
  // changed in it.
  if (version > kRecordsSchemaVersion) {
    error = {DbFailure::Refused, "the records database has schema version " + std::to_string(version) +
                                     "; this program knows versions up to " + std::to_string(kRecordsSchemaVersion)};
    return false;
  }
  if (version < kRecordsSchemaVersion && !Migrate(conn, error)) return false;
  return ReadDatabaseId(conn, databaseId, error);
}

}  // namespace qx
