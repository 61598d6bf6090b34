#include "records/PqResult.h"

#include <cctype>
#include <set>

namespace qx {

std::string TrimmedText(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

std::string OperatorText(const std::string& message) {
  std::string first = message.substr(0, message.find('\n'));
  for (const char* severity : {"FATAL:  ", "ERROR:  "}) {
    const std::string prefix = severity;
    for (std::size_t at; (at = first.find(prefix)) != std::string::npos;) {
      first.erase(at, prefix.size());
      // Verbose texts carry the code after the severity: "28P01: ...".
      if (first.size() >= at + 7 && first.compare(at + 5, 2, ": ") == 0 &&
          std::isalnum(static_cast<unsigned char>(first[at])))
        first.erase(at, 7);
    }
  }
  return first;
}

// Only the record's own values make a refusal (22 data exception, 23 integrity);
// what stays wrong until someone acts is lasting: credentials (28), a missing
// database or schema (3D, 3F), the table or the rights (42, 42501 among them);
// everything else is the server's passing state (a lock or statement timeout,
// a cancel, a full disk, memory, a read-only server, a restart) and is retried.
DbFailure FailureOfState(const std::string& code) {
  const std::string cls = code.substr(0, 2);
  if (code.empty() || cls == "08") return DbFailure::Unreachable;
  if (cls == "22" || cls == "23") return DbFailure::Rejected;
  if (cls == "28" || cls == "3D" || cls == "3F" || cls == "42") return DbFailure::Refused;
  return DbFailure::Busy;
}

DbError StatementFailure(PGconn* conn, const PGresult* result) {
  const std::string message = result ? TrimmedText(PQresultErrorMessage(result)) : "";
  if (!result || PQstatus(conn) != CONNECTION_OK)
    return {DbFailure::Unreachable, OperatorText(message.empty() ? TrimmedText(PQerrorMessage(conn)) : message)};
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  return {FailureOfState(state ? state : ""), OperatorText(message)};
}

// The server's passing states: a read-only server (25), a rollback it chose
// (40), resources (53), a lock or an object in use (55), a cancel or a
// shutdown (57), its system (58), its configuration (F0), its internals (XX).
bool IsPassingState(const std::string& code) {
  static const std::set<std::string> passing = {"25", "40", "53", "55", "57", "58", "F0", "XX"};
  return code.size() == 5 && passing.count(code.substr(0, 2)) != 0;
}

DbError StoreFailure(PGconn* conn, const PGresult* result) {
  DbError error = StatementFailure(conn, result);
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (error.kind == DbFailure::Busy && state && !IsPassingState(state)) error.kind = DbFailure::Rejected;
  return error;
}

bool RunStatement(PGconn* conn, const char* sql, ExecStatusType expected, DbError& error, PqResult* kept) {
  PqResult result(PQexec(conn, sql));
  if (PQresultStatus(result.get()) != expected) {
    error = StatementFailure(conn, result.get());
    return false;
  }
  if (kept) *kept = std::move(result);
  return true;
}

}  // namespace qx
