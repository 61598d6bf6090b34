// A journal rotated while a station appends to it and a forwarder reads it:
// neither holds the rotation up, the reader finishes the earlier file, and
// a cursor of the earlier file never counts for the new one.
#include <gtest/gtest.h>

#include <filesystem>

#include "production/RecordLog.h"
#include "records/ForwardCursor.h"
#include "records/JournalReader.h"
#include "support/ProductionTestSupport.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

// Runs one scenario twice, once with the journal renamed and once with it deleted, while a log and
// a reader both hold it open. Two records are written and read back, and a cursor is moved past
// the second before the file is taken away. The log then gets a third record, so a new reader at
// the same path can be compared with the old one.
BoardRecord Record(const std::string& serial) {
  BoardRecord record;
  record.serial = serial;
  record.passed = true;
  return record;
}

std::vector<JournalLine> AllLines(const JournalReader& reader) {
  std::vector<JournalLine> lines;
  std::string error;
  EXPECT_TRUE(reader.Read({}, reader.SyncedSize(), 100, 1 << 20, false, lines, error)) << error;
  return lines;
}

TEST(JournalRotation, AReaderFinishesTheEarlierFileAndItsCursorNeverFitsTheNewOne) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "moved away");
    test::TempDir dir;
    const std::string path = (dir.Path() / "records.jsonl").string();
    RecordLog log;
    std::string error;
    ASSERT_TRUE(log.Open(path, error)) << error;
    ASSERT_TRUE(log.Append(Record("A"), error)) << error;
    ASSERT_TRUE(log.Append(Record("B"), error)) << error;

    JournalReader reader(path);
    ASSERT_TRUE(reader.Open(error)) << error;
    const auto earlier = AllLines(reader);
    ASSERT_EQ(earlier.size(), 2u);
    ForwardCursor cursor;
    // Moves from the position after the first line to the one after the second, so the cursor
    // stands well inside the earlier file when it is checked against both readers.
    AdvanceCursor(cursor, reader, earlier[0].next.offset, earlier[1].next);
    EXPECT_FALSE(reader.Replaced());

    std::error_code rotated;
    if (deleted)
      fs::remove(path, rotated);
    else
      fs::rename(path, path + ".1", rotated);
    ASSERT_FALSE(rotated) << "an open journal held its rotation up: " << rotated.message();
    FileIdentity atPath;
    if (deleted && IdentityOfPath(path, atPath) && atPath == reader.Identity())
      GTEST_SKIP() << "this system keeps a deleted file open to all at its path until its last handle closes";
    EXPECT_TRUE(reader.Replaced());
    EXPECT_EQ(AllLines(reader).size(), 2u) << "the earlier file is still read to its end";

    // The log was opened before the rotation and is not opened again here, so it has to create the
    // new file during Append.
    ASSERT_TRUE(log.Append(Record("C"), error)) << error;
    JournalReader next(path);
    ASSERT_TRUE(next.Open(error)) << error;
    EXPECT_FALSE(next.Identity() == reader.Identity());
    EXPECT_EQ(AllLines(next).size(), 1u);
    EXPECT_TRUE(CursorFitsFile(cursor, reader));
    EXPECT_FALSE(CursorFitsFile(cursor, next));
  }
}

}  // namespace
}  // namespace qx
