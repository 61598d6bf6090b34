#pragma once
// How far the database holds a journal: kept in a small file beside the
// journal and replaced whole after each committed batch, so a station that
// stops, is killed or goes offline goes on from there when it next runs.
#include <string>

#include "records/JournalReader.h"

namespace qx {

struct ForwardCursor {
  std::string database;  // which database it counts for (no password)
  JournalPosition position;
};

// "<journal>.cursor"
std::string CursorPathFor(const std::string& journal);
// The cursor kept for `database`; the journal's start when there is none, it
// is unreadable, or it was kept for another database.
ForwardCursor LoadCursor(const std::string& path, const std::string& database);
// Replaces the cursor file whole, synced; false with `error` when it did not reach the disk.
bool SaveCursor(const std::string& path, const ForwardCursor& cursor, std::string& error);

}  // namespace qx
