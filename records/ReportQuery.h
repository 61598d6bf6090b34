#pragma once
// The report counted by the records database itself: one grouped statement,
// so that a line's year of records never travels to the client.
#include "records/RecordsDb.h"
#include "records/RecordsReport.h"
#include "records/ReportZone.h"

namespace qx {

// Fills `report`'s figures (not its sources) from the records that `query` selects.
bool ReportFromDatabase(RecordsDb& db, const RecordQuery& query, const ReportZone& zone, RecordsReport& report,
                        DbError& error);

}  // namespace qx
