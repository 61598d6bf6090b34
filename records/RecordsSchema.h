#pragma once
// The records table, its indexes and views, by schema version. The version
// kept in the database lets a later program migrate what an earlier one made.
#include <array>

namespace qx {

inline constexpr int kRecordsSchemaVersion = 3;

// The table's columns that Insert fills, in the order of its parameters.
inline constexpr std::array<const char*, 23> kRecordColumns = {
    "record_id", "time",         "host",         "board_path",  "board_name", "serial",       "vid",
    "pid",       "chip_code",    "image_file",   "image_sha256", "image_length", "mem_size", "crc_type",
    "area",      "chip_version", "crc_expected", "crc_read",    "passed",     "verified",     "reason",
    "seconds",   "record"};

// Creates version 1 from nothing; run under the schema lock.
extern const char* const kCreateSchemaV1;
// The database's identity, made once beside the schema: forwarding cursors
// name the database by it, whatever URL, service or host reached it.
extern const char* const kCreateDatabaseId;

}  // namespace qx
