#pragma once
// Schema version 2: what the line's view needs of the records database.
// Typed columns for the keys a report groups on, computed by the server from
// each record's JSON (so old records are filled by the migration and old
// stations' inserts fill them too), their indexes, and the stations' own
// state table, whose every change is announced on kLineChannel.
namespace qx {

// The channel of the stations' notifications; the payload is "host/station".
inline constexpr const char* kLineChannel = "qx_line";

// Version 1 to 2; run under the schema lock, in the creating transaction.
extern const char* const kMigrateSchemaV2;

}  // namespace qx
