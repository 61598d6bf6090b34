#pragma once
// What a failed libpq call means for the records: the server's error code
// sorted into "the record's own fault", "try again later" and "lasting", and
// the server's words as an operator reads them.
#include <memory>
#include <string>

#include "records/PqApi.h"
#include "records/RecordsDb.h"

namespace qx {

struct PqResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PqResult = std::unique_ptr<PGresult, PqResultFree>;

std::string TrimmedText(const char* text);
// The first line, without the severity ("FATAL:  ", "ERROR:  ") and the error code.
std::string OperatorText(const std::string& message);
// The kind of failure a SQLSTATE stands for (see the definition for the classes).
DbFailure FailureOfState(const std::string& sqlState);
// A statement that did not succeed: its own result's words and code; the
// connection's state when there is no result or the link broke.
DbError StatementFailure(PGconn* conn, const PGresult* result);
// The same for a statement that stores records: what is neither lasting nor
// the server's passing state (an index's row limit, a site's own trigger) is
// the records' fault, so that the one refused record is set aside.
DbError StoreFailure(PGconn* conn, const PGresult* result);
// Runs one statement with no parameters; false with `error` unless it ended with `expected`.
bool RunStatement(PGconn* conn, const char* sql, ExecStatusType expected, DbError& error, PqResult* kept = nullptr);

}  // namespace qx
