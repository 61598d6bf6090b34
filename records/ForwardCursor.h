#pragma once
// How far the database holds a journal: kept in a small file beside the
// journal and replaced whole after each committed batch, so a station that
// stops, is killed or goes offline goes on from there when it next runs. It
// names the database by its identity (a journal goes to one database only)
// and the file by its identity and the last line forwarded, so a rotated,
// replaced or rewritten journal is never read from inside a line.
#include <string>
#include <vector>

#include "platform/FileLock.h"
#include "records/JournalReader.h"

namespace qx {

struct ForwardCursor {
  std::string databaseId;  // the database's identity; empty until a first batch went there
  std::string database;    // its label (no password), for messages; a cursor of an earlier program has only this
  bool knowsFile = false;  // false in a cursor of an earlier program
  FileIdentity file;
  JournalPosition position;
  std::string lastLineSha256;       // of the line that ends at `position`, its line end included
  std::uint64_t lastLineBytes = 0;  // that line's length
  // The files seen at the journal's path since `file` was there, oldest
  // first: rotated in while the records before them still waited.
  std::vector<FileIdentity> later;
};

enum class CursorLoad { Missing, Loaded, Damaged };

// "<journal>.cursor"
std::string CursorPathFor(const std::string& journal);
// The cursor kept at `path`; Damaged with `why` when a file is there that is no cursor.
CursorLoad LoadCursor(const std::string& path, ForwardCursor& cursor, std::string& why);
// True when the cursor counts for another database than `databaseId`
// (reached by `label`): one journal goes to one database only.
bool CursorIsForAnother(const ForwardCursor& cursor, const std::string& databaseId, const std::string& label);
// Replaces the cursor file whole, synced; false with `error` when it did not reach the disk.
bool SaveCursor(const std::string& path, const ForwardCursor& cursor, std::string& error);
// Whether the cursor's place is still in `journal` (the same file, the line
// before it unchanged); a cursor of an earlier program is checked for a line end there.
bool CursorFitsFile(const ForwardCursor& cursor, const JournalReader& journal);
// Whether `file` holds the line before the cursor's place where the cursor
// has it, whichever file it is (a copy of the journal holds it too).
bool CursorLineIn(const ForwardCursor& cursor, const JournalReader& file);
// Moves the cursor to `next`, just past the line that starts at `lineStart`,
// remembering the file and that line's bytes.
void AdvanceCursor(ForwardCursor& cursor, const JournalReader& journal, std::uint64_t lineStart,
                   const JournalPosition& next);

}  // namespace qx
