#pragma once
// Schema version 3: how many records each board has and the time they span,
// kept in qx_boards as records arrive. A board of one record has its first
// attempt and its passing in that record; the report looks again only at the
// few boards with more (retried), found here without a pass over every record.
// The server keeps the table itself from each statement's inserted rows,
// whoever inserts (a COPY, an INSERT that skips stored records, an older station).
namespace qx {

// Version 2 to 3, filling qx_boards from the records stored so far; run under
// the schema lock, in the migrating transaction.
extern const char* const kMigrateSchemaV3;

}  // namespace qx
