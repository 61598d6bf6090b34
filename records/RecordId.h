#pragma once
// A record's `record_id`: the key that lets a record reach the database once,
// however often it is forwarded.
#include <string>
#include <string_view>

namespace qx {

// A random UUID (version 4), lower-case, made when a record is written.
std::string NewRecordId();
// For journal lines written before records carried an id: a UUID made from
// the line's SHA-256, so the same line always gets the same id.
std::string RecordIdForLine(std::string_view line);
// True for a UUID in its 8-4-4-4-12 hexadecimal form.
bool IsRecordId(std::string_view text);

}  // namespace qx
