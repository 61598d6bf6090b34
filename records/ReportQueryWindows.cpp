/*
 * Refuses each database report with a BadUrl error and leaves the report unfilled.
 */
#include "records/ReportQuery.h"

namespace qx {

bool ReportFromDatabase(RecordsDb&, const RecordQuery&, const ReportZone&, RecordsReport&, DbError& error) {
  error = {DbFailure::BadUrl, "this build of the program has no PostgreSQL client library"};
  return false;
}

}  // namespace qx
