/*
 * Stands in for the station calls in a build without a PostgreSQL client library: each fails at
 * once with DbFailure::BadUrl, and the rows or `changed` list passed in stay as they were.
 */
#include "records/StationState.h"

namespace qx {
namespace {
DbError NoClient() { return {DbFailure::BadUrl, "this build of the program has no PostgreSQL client library"}; }
}  // namespace

bool WriteStationState(RecordsDb&, const StationState&, DbError& error) { return (error = NoClient(), false); }
bool ReadStations(RecordsDb&, std::vector<StationRow>&, DbError& error) { return (error = NoClient(), false); }
bool ListenToLine(RecordsDb&, DbError& error) { return (error = NoClient(), false); }
bool WaitForLine(RecordsDb&, std::chrono::milliseconds, std::vector<std::string>&, DbError& error) {
  return (error = NoClient(), false);
}

}  // namespace qx
