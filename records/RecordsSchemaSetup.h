#pragma once
// The one path by which a connection makes sure the records schema is there:
// a catalog query first, and only what is missing is created (under a lock
// every station shares). A station role that may only insert and read needs
// nothing more once the schema exists.
#include <string>

#include "records/PqApi.h"
#include "records/RecordsDb.h"

namespace qx {

// Creates what is missing, checks the schema's version, and reads the
// database's identity (made once, with the schema; a restored copy keeps it).
// False with `error` (the failed statement's own words).
bool EnsureRecordsSchema(PGconn* conn, std::string& databaseId, DbError& error);

}  // namespace qx
