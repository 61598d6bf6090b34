#pragma once
// Schema version 3: what the report would otherwise count again from every
// record, kept as records arrive. qx_boards: how many records each board has.
// qx_retries: the report's columns of every record of each board with more
// than one (retried); a board of one record has its first attempt and its
// passing in that record, so the report looks again only at these.
// qx_cells: the burns, passes and burn times of each quarter hour (any
// zone's hours start on one), station, job, slot and product. The server
// keeps them itself from each statement's inserted rows, whoever inserts (a
// COPY, an INSERT that skips stored records, an older station).

// A time's quarter hour, as qx_cells keys it (an SQL expression).
#define QX_QUARTER(time) "date_bin('15 minutes', " time ", '2000-01-01T00:00:00Z')"

namespace qx {

// Version 2 to 3, filling both from the records stored so far; run under
// the schema lock, in the migrating transaction.
extern const char* const kMigrateSchemaV3;

}  // namespace qx
