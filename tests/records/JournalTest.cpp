// Journal lines as records, reading a journal that is still being written,
// the cursor, and the report's figures: no server needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <future>

#include "production/RecordLog.h"
#include "records/ForwardCursor.h"
#include "records/JournalReader.h"
#include "records/JournalRecord.h"
#include "records/RecordId.h"
#include "records/RecordsReport.h"
#include "support/PgTestSupport.h"

namespace qx {
namespace {

// Runs each line through ParseJournalLine and checks the outcome and, for a refused line, the
// reason left in `why`. A time with a numeric offset is as good as one ending in Z.
TEST(JournalRecordTest, TakesRecordsAndNamesWhatIsNot) {
  struct Case {
    const char* line;
    bool record;
    const char* why;
  };
  // A line cut off inside its JSON and a complete JSON array get the same reason: `why` says what
  // the line is not, not how it came to be so.
  const Case cases[] = {
      {R"({"time":"2026-12-17T04:29:25Z","host":"a","result":"pass","seconds":1.5})", true, ""},
      {R"({"time":"2026-12-17T04:29:25+08:00","result":"fail","reason":"x"})", true, ""},
      {R"({"time":"2026-12-17T04:29:25Z","result":"maybe"})", false, "no result"},
      {R"({"time":"yesterday","result":"pass"})", false, "no time"},
      {R"({"time":"2026-12-17T04:29:25Z","result":"pa)", false, "not a JSON object"},
      {R"([1,2])", false, "not a JSON object"},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto record = ParseJournalLine(c.line, why);
    EXPECT_EQ(record.has_value(), c.record) << c.line;
    // The reason is compared for refused lines alone, so what a good line leaves in `why` is not
    // fixed by this test.
    if (!c.record) {
      EXPECT_EQ(why, c.why) << c.line;
    }
  }
}

// The id comes from the line's own record_id or, when it has none, from the line's text. The same
// text must give the same id on every parse, or a line read twice would pass for two records in
// the report.
TEST(JournalRecordTest, KeepsItsIdOrMakesTheSameOneFromTheLine) {
  const std::string id = NewRecordId();
  EXPECT_TRUE(IsRecordId(id));
  EXPECT_NE(id, NewRecordId());
  std::string why;
  const auto own = ParseJournalLine(R"({"time":"2026-12-17T04:29:25Z","result":"pass","record_id":")" + id + "\"}", why);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->recordId, id);
  const std::string old = R"({"time":"2026-12-17T04:29:25Z","result":"pass","serial":"S1"})";
  const auto first = ParseJournalLine(old, why);
  const auto again = ParseJournalLine(old, why);
  ASSERT_TRUE(first && again);
  EXPECT_TRUE(IsRecordId(first->recordId));
  EXPECT_EQ(first->recordId, again->recordId);
  // The made id is also put into the parsed object, so the JSON and the recordId field agree even
  // for a line that came without one.
  EXPECT_EQ(first->object["record_id"], first->recordId);
}

// Times become whole seconds since 1970 in UTC. A bare date is midnight UTC, an offset is taken
// off the clock time (08:00 at +08:00 is 00:00Z), and a fraction of a second is dropped.
TEST(JournalRecordTest, ReadsIsoTimes) {
  EXPECT_EQ(ParseIsoTime("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(ParseIsoTime("2026-12-17"), ParseIsoTime("2026-12-17T00:00:00Z"));
  EXPECT_EQ(ParseIsoTime("2026-12-17T08:00:00+08:00"), ParseIsoTime("2026-12-17T00:00:00Z"));
  EXPECT_EQ(ParseIsoTime("2026-12-17T00:00:00.250Z"), ParseIsoTime("2026-12-17T00:00:00Z"));
  // 2024 is a leap year, so 28 February to 1 March is two days, not one.
  EXPECT_EQ(*ParseIsoTime("2024-03-01T00:00:00Z") - *ParseIsoTime("2024-02-28T00:00:00Z"), 2 * 86400);
  // A time of day needs Z or an offset here, unlike ReportZone::ParseTime, which reads one without
  // them in its own zone. Month 13 and hour 25 are refused, not carried over into the next year or
  // day.
  for (const char* bad : {"", "2026-13-01", "2026-12-17T25:00:00Z", "2026-12-17T00:00:00", "2026-12-17Tx"})
    EXPECT_FALSE(ParseIsoTime(bad)) << bad;
}

// The file holds two ended lines and a tail. "one\n" takes bytes 0 to 3, "two\r\n" bytes 4 to 8,
// and "thr" starts at 9 with no line end, as when a writer is halfway through a line.
TEST(JournalReaderTest, LeavesALineBeingWrittenForLater) {
  const std::string folder = test::WorkFolder("reader");
  const std::string path = folder + "/j.jsonl";
  std::ofstream(path, std::ios::binary) << "one\ntwo\r\nthr";
  JournalReader journal(path);
  std::vector<JournalLine> lines;
  std::string error;
  ASSERT_TRUE(journal.Open(error)) << error;
  // With false for the flag, the unended tail is held back: two lines come, although three pieces
  // of text are in the file.
  ASSERT_TRUE(journal.Read({}, journal.Size(), 10, 1 << 20, false, lines, error));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, "two");
  // `next` is where reading goes on: 4 + 5 bytes, so the \r counts in the offset though it is cut
  // from the text.
  EXPECT_EQ(lines[1].next.offset, 9u);
  EXPECT_EQ(lines[1].next.line, 2u);
  // Reading goes on after "one", at offset 4. With true the tail is given as a line too. The two
  // results replace the earlier ones in `lines`; they are not added to them.
  ASSERT_TRUE(journal.Read(lines[0].next, journal.Size(), 10, 1 << 20, true, lines, error));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, "thr");
  EXPECT_EQ(lines[1].number, 3u);
  // A batch is capped by its bytes too, one line at least.
  ASSERT_TRUE(journal.Read({}, journal.Size(), 10, 2, false, lines, error));
  // "one" is already longer than the cap of 2 bytes and still comes, since a reader that returned
  // nothing here could not get past a long line.
  EXPECT_EQ(lines.size(), 1u);
  // Nothing past the synced end it is given.
  ASSERT_TRUE(journal.Read({}, 6, 10, 1 << 20, false, lines, error));
  // The end given, 6, falls inside "two", so that line counts as unended although the file holds
  // the rest of it.
  EXPECT_EQ(lines.size(), 1u);
  std::uint64_t count = 0, end = 0;
  ASSERT_TRUE(journal.CountLines({4, 1}, journal.Size(), count, end, error));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(end, 9u);
  // A folder is refused when it is opened, before any read.
  JournalReader folderReader(folder);
  EXPECT_FALSE(folderReader.Open(error));
}

// A cursor is saved, loaded and compared with its database and its journal. Both journal lines are
// 8 bytes long with their line end, so the second runs from offset 8 to 16.
TEST(ForwardCursorTest, KnowsItsDatabaseItsFileAndTheLineBeforeIt) {
  const std::string folder = test::WorkFolder("cursor");
  const std::string journalPath = folder + "/j.jsonl";
  const std::string path = CursorPathFor(journalPath);
  std::ofstream(journalPath, std::ios::binary) << "{\"a\":1}\n{\"b\":2}\n";
  JournalReader journal(journalPath);
  std::string error;
  ASSERT_TRUE(journal.Open(error)) << error;
  ForwardCursor cursor{"00000000-0000-4000-8000-000000000001", "db one", false, {}, {}, {}, 0, {}};
  AdvanceCursor(cursor, journal, 8, {16, 2});
  ASSERT_TRUE(SaveCursor(path, cursor, error)) << error;
  ForwardCursor loaded;
  std::string why;
  ASSERT_EQ(LoadCursor(path, loaded, why), CursorLoad::Loaded);
  EXPECT_EQ(loaded.position.offset, 16u);
  EXPECT_EQ(loaded.position.line, 2u);
  EXPECT_TRUE(CursorFitsFile(loaded, journal));
  // With an id in the cursor, the id decides: a changed label is still the same database, and an
  // equal label with another id is not.
  EXPECT_FALSE(CursorIsForAnother(loaded, cursor.databaseId, "another label"));
  EXPECT_TRUE(CursorIsForAnother(loaded, "00000000-0000-4000-8000-000000000002", "db one"));
  // The same file rewritten: the line before the cursor is not the one forwarded.
  std::ofstream(journalPath, std::ios::binary | std::ios::in) << "{\"a\":1}\n{\"c\":3}\n";
  // Opening with std::ios::in kept the file from being emptied, so the bytes were written over in
  // place. The length is still 16 and offset 16 is still a line's end; what gives the change away
  // is the second line's content.
  EXPECT_FALSE(CursorFitsFile(loaded, journal));
  // An earlier program's cursor counts for the database it names.
  std::ofstream(path) << R"({"database":"db one","offset":8,"line":1})";
  ASSERT_EQ(LoadCursor(path, loaded, why), CursorLoad::Loaded);
  // This cursor says nothing about the line before it, so there is nothing to contradict the
  // journal and it fits.
  EXPECT_TRUE(CursorFitsFile(loaded, journal));
  EXPECT_TRUE(CursorIsForAnother(loaded, "00000000-0000-4000-8000-000000000002", "db two"));
  // JSON cut short, JSON that is not an object, and an object without a position are all reported
  // as damaged; none is taken as a cursor at the start of the journal.
  for (const char* damaged : {"{\"database\":\"db one\",\"offset\":", "[]", "{\"database_id\":\"x\"}"}) {
    std::ofstream(path) << damaged;
    EXPECT_EQ(LoadCursor(path, loaded, why), CursorLoad::Damaged) << damaged;
    EXPECT_NE(why.find("is damaged"), std::string::npos);
  }
}

// Five lines make four attempts, since the last repeats a record_id. The lines are added out of
// order on purpose: the figures must come from time and then record_id, not from the order of Add
// calls.
TEST(RecordsReportTest, CountsEachBoardOnceAtItsFirstAttemptAndEachRecordOnce) {
  std::string error;
  ReportBuilder builder({}, *ReportZone::Named("UTC", error));
  const char* lines[] = {
      // Board A: fails, then passes at the same second (record_id orders them), then again an hour later.
      R"({"time":"2026-12-17T08:00:00Z","host":"a","serial":"A","result":"pass","seconds":2,"record_id":"00000000-0000-4000-8000-000000000002"})",
      R"({"time":"2026-12-17T08:00:00Z","host":"a","serial":"A","result":"fail","failure":"refused","seconds":4,"record_id":"00000000-0000-4000-8000-000000000001"})",
      R"({"time":"2026-12-17T09:30:00Z","host":"b","serial":"A","result":"pass","seconds":3,"record_id":"00000000-0000-4000-8000-000000000003"})",
      // Board B fails and is never retried, written before failures had kinds; seen twice.
      R"({"time":"2026-12-17T10:00:00Z","host":"b","serial":"B","result":"fail","seconds":3,"record_id":"00000000-0000-4000-8000-000000000004"})",
      R"({"time":"2026-12-17T10:00:00Z","host":"b","serial":"B","result":"fail","seconds":3,"record_id":"00000000-0000-4000-8000-000000000004"})",
  };
  for (const char* line : lines) builder.Add(*ParseJournalLine(line, error));
  const RecordsReport report = builder.Finish();
  EXPECT_EQ(report.all.attempts, 4);
  EXPECT_EQ(report.all.boards, 2);
  // A's two records at 08:00:00 are ordered by record_id, so the fail ending in 1 comes before the
  // pass ending in 2. B fails too, so no board passed at first.
  EXPECT_EQ(report.all.firstPassed, 0);
  EXPECT_EQ(report.all.finallyPassed, 1);
  // Four attempts less two boards.
  EXPECT_EQ(report.all.Retries(), 2);
  EXPECT_EQ(report.all.hours, 3);
  // The rate divides attempts, not boards, by the hours: 4 attempts over the hours 08, 09 and 10.
  EXPECT_DOUBLE_EQ(*report.all.BoardsPerHour(), 4.0 / 3);
  EXPECT_DOUBLE_EQ(report.all.MeanSeconds(), 3);
  EXPECT_EQ(report.stations.at("a").boards, 1);  // A's first attempt was at a
  EXPECT_EQ(report.stations.at("b").boards, 1);
  // Station b has two attempts but one board of its own, B; its attempt at A counts as a retry
  // there.
  EXPECT_EQ(report.stations.at("b").Retries(), 1);
  EXPECT_EQ(report.hours.at("2026-12-17 08:00").attempts, 2);
  // B's record has no failure field and is counted as "unknown", so the kinds add up to the failed
  // attempts.
  const std::vector<std::pair<std::string, int>> kinds = {{"refused", 1}, {"unknown", 1}};
  EXPECT_EQ(report.failures, kinds);
  EXPECT_EQ(*report.first, *ParseIsoTime("2026-12-17T08:00:00Z"));
}

// Names are the stations' own: the terminal shows their control characters
// escaped, a spreadsheet reads each cell as text, JSON keeps them as they are.
TEST(RecordsReportTest, ShowsNamesAsTextOnTerminalsAndInSpreadsheets) {
  std::string error;
  ReportBuilder builder({}, *ReportZone::Named("UTC", error));
  const nlohmann::json lines[] = {
      {{"time", "2026-12-17T08:00:00Z"}, {"host", "\x1b]0;owned\x07\x1b[2J"}, {"job_name", "=HYPERLINK(\"x\",\"y\")"},
       {"result", "fail"}, {"failure", "-2+3"}, {"serial", "A"}},
      {{"time", "2026-12-17T08:01:00Z"}, {"host", "b"}, {"job_name", "@SUM(A1),\tx"}, {"location", "\tslot"},
       {"result", "pass"}, {"serial", "B"}},
  };
  // dump() writes the control characters as JSON escapes and the parser turns them back, so the
  // report gets the raw bytes.
  for (const auto& line : lines) builder.Add(*ParseJournalLine(line.dump(), error));
  const RecordsReport report = builder.Finish();
  const std::string text = ReportText(report);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find('\x07'), std::string::npos);
  EXPECT_NE(text.find("\\x1b]0;owned\\x07"), std::string::npos) << text;
  const std::string csv = ReportCsv(report);
  // A cell that starts with =, @, - or a tab gets a leading apostrophe, which makes a spreadsheet
  // take it as text. Quoting is a separate step: the jobs hold commas and are quoted, with inner
  // quotes doubled, while '-2+3 needs no quotes.
  for (const char* cell : {"\r\njob,\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\",,", "\r\njob,\"'@SUM(A1),\tx\",,",
                           "\r\nfailure,'-2+3,,", "\r\nslot,'\tslot,,"})
    EXPECT_NE(csv.find(cell), std::string::npos) << cell << "\n" << csv;
  const auto json = ReportJson(report);
  EXPECT_EQ(json["jobs"][0]["job"], "=HYPERLINK(\"x\",\"y\")");
  EXPECT_EQ(json["stations"][0]["station"], "\x1b]0;owned\x07\x1b[2J");
}

// Text without an offset is read in the report's zone, and an offset or Z in the text overrides
// it. Berlin is one hour ahead of UTC in December and two in July, so 08:00 is 07:00Z in one and
// 06:00Z in the other.
TEST(RecordsReportTest, ReadsTimesInItsZoneOrWithTheirOffset) {
  std::string error;
  const auto berlin = ReportZone::Named("Europe/Berlin", error);
  ASSERT_TRUE(berlin) << error;
  const struct {
    const char* text;
    const char* utc;
  } cases[] = {{"2026-12-17", "2026-12-16T23:00:00Z"},
               {"2026-12-17T08:00", "2026-12-17T07:00:00Z"},
               {"2026-12-17 08:00", "2026-12-17T07:00:00Z"},
               {"2026-07-01 08:00:00", "2026-07-01T06:00:00Z"},
               {"2026-12-17T08:00Z", "2026-12-17T08:00:00Z"},
               {"2026-12-17T08:00+08:00", "2026-12-17T00:00:00Z"},
               {"2026-12-17T08:00-03:30", "2026-12-17T11:30:00Z"},
               {"2026-12-17T08:00:00Z", "2026-12-17T08:00:00Z"},
               {"2026-12-17T08:00:00.250z", "2026-12-17T08:00:00Z"},
               {"2026-12-17T08:00:00+08:00", "2026-12-17T00:00:00Z"}};
  for (const auto& c : cases) EXPECT_EQ(berlin->ParseTime(c.text), ParseIsoTime(c.utc)) << c.text;
  // Half-written parts, an offset without two digits, a space before the offset, a zone on a bare
  // date and hour 24 are refused, not guessed at.
  for (const char* refused : {"17.12.2026", "2026-12-17T08", "2026-12-17T08:0", "2026-12-17T08:00:0", "2026-12-17Z",
                              "2026-12-17T08:00+8", "2026-12-17T08:00 +08:00", "2026-12-17T24:00"})
    EXPECT_FALSE(berlin->ParseTime(refused)) << refused;
  // 07:59:59Z is 08:59:59 in Berlin, and the label is the start of that local hour.
  EXPECT_EQ(berlin->HourLabel(*ParseIsoTime("2026-12-17T07:59:59Z")), "2026-12-17 08:00");
  EXPECT_EQ(berlin->IsoTime(*ParseIsoTime("2026-07-01T06:00:00Z")), "2026-07-01T08:00:00+02:00");
  EXPECT_FALSE(ReportZone::Named("Mars/Olympus", error));
  // A zone's name must not work as a path to some other file.
  EXPECT_FALSE(ReportZone::Named("/etc/passwd", error));
}

}  // namespace
}  // namespace qx
