// The records database on a real server: stations that burn while it is
// away, a forwarder killed at its worst moment, many stations at once, a
// journal pushed by hand, start-time refusals and passwords (the report: ReportTest).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <random>
#include <nlohmann/json.hpp>

#include "production/RecordLog.h"
#include "records/RecordForwarder.h"
#include "records/RecordsDb.h"
#include "records/RecordsSchema.h"
#include "support/PgTestSupport.h"

namespace qx {
namespace {

using namespace std::chrono_literals;
using test::Qxprog;
using test::ScratchDatabase;

// Counts what getline yields, so a last line without a newline counts too, and a file that can't
// be opened gives 0. Tests can therefore poll a journal before the station has made it.
std::size_t LineCount(const std::string& path) {
  std::ifstream in(path);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

// Polls every 50 ms on the steady clock, which a change of the system time can't move. The
// condition is tried before the deadline is looked at, so it runs at least once, and a slow
// condition can carry the wait past the limit.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Builds one --emulate pair per board. Board i arrives at i * apartMs, so StationBoards(150, 400,
// "AWAY") spreads AWAY0 to AWAY149 from 0 to 59600 ms. The running number keeps serials distinct
// under one tag, which the count(DISTINCT serial) checks rest on.
std::vector<std::string> StationBoards(int boards, int apartMs, const std::string& tag) {
  std::vector<std::string> args;
  for (int i = 0; i < boards; ++i) {
    args.push_back("--emulate");
    args.push_back("pid=2404,bcd=011f,serial=" + tag + std::to_string(i) + ",arrive=" + std::to_string(i * apartMs));
  }
  return args;
}

// A session of its own on the scratch database, for holding a lock or changing the schema.
class Session {
 public:
  // A failed connection is reported here but doesn't end the test, because a constructor can't use
  // ASSERT. The calls to Run that follow then report their own failures.
  explicit Session(const std::string& url) : m_conn(PQconnectdb(url.c_str())) {
    EXPECT_EQ(PQstatus(m_conn), CONNECTION_OK) << PQerrorMessage(m_conn);
  }
  // Closing the connection makes the server roll back an open transaction and release its locks,
  // so a lock taken with Run lasts no longer than the Session.
  ~Session() { PQfinish(m_conn); }
  // Takes commands that return no rows: a SELECT gives PGRES_TUPLES_OK and would count as a
  // failure. The text may hold several statements; PQexec stops at the first error and returns the
  // result of the last one it ran, so one check covers the whole text.
  void Run(const std::string& sql) {
    PGresult* result = PQexec(m_conn, sql.c_str());
    EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << sql << ": " << PQerrorMessage(m_conn);
    // PQexec hands over a result that the caller must free, after an error as well.
    PQclear(result);
  }

 private:
  PGconn* m_conn;
};

// Serials run from tag0 to tag(count - 1), so each call on one journal needs a tag of its own for
// the rows to be told apart. A failed ASSERT leaves this helper and not the test that called it.
void AppendRecords(RecordLog& log, const std::string& tag, int count) {
  for (int i = 0; i < count; ++i) {
    BoardRecord record;
    record.time = "2026-12-17T08:00:00Z";
    record.host = "h";
    record.serial = tag + std::to_string(i);
    record.passed = true;
    std::string error;
    ASSERT_TRUE(log.Append(record, error)) << error;
  }
}

// A forwarder whose states and notes the test reads.
struct WatchedForwarder {
  // The callbacks capture this, so the object has to stay where it was built; tests keep it as a
  // local or behind a unique_ptr.
  WatchedForwarder(const std::string& journal, const std::string& url) {
    ForwarderSettings settings;
    settings.journal = journal;
    settings.url = url;
    // Retries start at 200 ms and are capped at 1 s, so recovery after a mended fault fits well
    // inside the 30 s and 60 s waits of the tests.
    settings.firstRetry = 200ms;
    settings.longestRetry = 1s;
    forwarder = std::make_unique<RecordForwarder>(
        settings,
        [this](const ForwarderStatus& status, bool changed) {
          // The test reads these members while the forwarder is at work, so both callbacks and
          // both readers take the same mutex.
          std::lock_guard lock(mutex);
          // Calls that report no change of state are left out, so repeated retries in one state
          // don't pile up entries.
          if (changed) states.push_back(std::string(DbStateName(status.state)) + ": " + status.message);
        },
        [this](const std::string& note) {
          std::lock_guard lock(mutex);
          notes += note + "\n";
        });
    forwarder->Start(nullptr, DbState::Unreachable);
  }
  // Gives one "state: message" line per change, in order. A search in this text can match the
  // state's name or the words of its message, and it also finds states that have since passed.
  std::string States() {
    std::lock_guard lock(mutex);
    std::string all;
    for (const auto& s : states) all += s + "\n";
    return all;
  }
  std::string Notes() {
    std::lock_guard lock(mutex);
    return notes;
  }
  std::mutex mutex;
  std::vector<std::string> states;
  std::string notes;
  // Declared last and so destroyed first: the mutex, states and notes that the callbacks use
  // outlive the forwarder.
  std::unique_ptr<RecordForwarder> forwarder;
};

// Gives the byte offset up to which the journal was forwarded. A cursor that is absent or can't be
// loaded also gives 0, so 0 means that no progress is on record, and equality with the file's size
// means that the journal was handled to its end.
std::uint64_t CursorOffset(const std::string& journal) {
  ForwardCursor cursor;
  std::string why;
  return LoadCursor(CursorPathFor(journal), cursor, why) == CursorLoad::Loaded ? cursor.position.offset : 0;
}

// The connection is made for its effect: once it succeeds the tables exist, so a test can lock,
// rename or grant on qx_records before any forwarder has run.
void MakeSchema(const std::string& url) {
  DbError error;
  ASSERT_TRUE(RecordsDb::Connect(url, 10s, error)) << error.message;
}

// A pgpass line has the form host:port:database:user:password, so the text after the last colon is
// the password. In a line without a colon rfind gives npos, npos + 1 wraps to 0, and the whole
// line is returned.
std::string Password() {
  const std::string line = test::Trim(test::ReadAll(std::string(QX_PG_STATE) + "/pgpass"));
  return line.substr(line.rfind(':') + 1);
}

TEST(RecordsDatabaseTest, StationBurnsOnWhileTheDatabaseIsAwayAndStoresEveryRecordOnce) {
  ScratchDatabase db("qx_away");
  const std::string folder = test::WorkFolder("away");
  test::WriteFirmware(folder + "/fw.bin", 4096);
  const std::string journal = folder + "/j.jsonl";
  // Boards keep arriving for far longer than the test needs: each step waits
  // for the server's or the run's state, and the station is ended once all is seen.
  auto args = StationBoards(150, 400, "AWAY");
  for (const char* a : {"station", "fw.bin", "--records", "j.jsonl", "--json"}) args.push_back(a);
  args.push_back("--records-db");
  args.push_back(db.Url());
  Qxprog station(folder, args);
  // Returns the position of the hit plus one, so 0 is free to mean "not found" even for a hit at
  // position 0. The same value serves as the next starting point, just past the start of the hit.
  const auto seenAfter = [&](const std::string& text, std::size_t from) {
    const auto at = station.Out().find(text, from);
    return at == std::string::npos ? 0 : at + 1;
  };
  const std::string caughtUp = R"("event":"records_db","state":"caught_up","pending":0)";
  // At least two boards are in the journal and the database was connected before the outage
  // begins, so the stop interrupts a station that was already forwarding.
  ASSERT_TRUE(WaitFor([&] { return seenAfter(R"("state":"connected")", 0) && LineCount(journal) >= 2; }, 60s))
      << station.Out();
  test::ServerControl("stop");  // returns once the server is down
  std::size_t away = 0;
  // The place of the "unreachable" event is kept in away. The later search for caught_up starts
  // there, since a caught_up event from before the outage would otherwise satisfy it.
  ASSERT_TRUE(WaitFor([&] { return (away = seenAfter(R"("event":"records_db","state":"unreachable")", 0)) != 0; }, 60s))
      << station.Out();
  // Read after the station has reported the outage, so the three further lines awaited next come
  // from boards burnt while the database was away.
  const std::size_t linesWhenAway = LineCount(journal);
  // The outcome is held in a variable and asserted after the server has been started again.
  // Asserting here would leave the test with the server down, and the tests after it would fail
  // too.
  const bool burntWhileAway = WaitFor([&] { return LineCount(journal) >= linesWhenAway + 3; }, 60s);
  test::ServerControl("start");
  ASSERT_TRUE(burntWhileAway);
  EXPECT_TRUE(WaitFor([&] { return seenAfter(caughtUp, away) != 0; }, 90s)) << station.Out();
  // Ends the station before its 150 boards are through; it is expected to finish in order and exit
  // with 0.
  station.Signal(SIGTERM);
  EXPECT_EQ(station.Wait(120s), 0) << station.Err();
  // How many boards were burnt depends on timing, so the journal itself gives the expected number.
  // Equal row, record_id and serial counts together show that no record was lost and none was
  // stored twice.
  const std::string boards = std::to_string(LineCount(journal));
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records"), boards);
  EXPECT_EQ(db.Query("SELECT count(DISTINCT record_id) FROM qx_records"), boards);
  EXPECT_EQ(db.Query("SELECT count(DISTINCT serial) FROM qx_records"), boards);
}

TEST(RecordsDatabaseTest, ForwarderKilledAfterCommitStoresNothingTwice) {
  ScratchDatabase db("qx_killed");
  const std::string folder = test::WorkFolder("killed");
  const std::string journal = folder + "/j.jsonl";
  {
    // The log lives in a block of its own, so it is gone before the fork and the child doesn't
    // inherit it.
    RecordLog log;
    std::string error;
    ASSERT_TRUE(log.Open(journal, error)) << error;
    // 2500 records are more than one commit takes: the kill after the first commit leaves 1000
    // rows, so 1500 are still to be sent.
    for (int i = 0; i < 2500; ++i) {
      BoardRecord record;
      record.time = "2026-12-17T08:00:00Z";
      record.host = "killed";
      record.serial = "K" + std::to_string(i);
      record.passed = true;
      ASSERT_TRUE(log.Append(record, error)) << error;
    }
  }
  ForwarderSettings settings;
  settings.journal = journal;
  settings.url = db.Url();
  // The process forks before this test makes a forwarder, and the child builds its own. The child
  // changes its own copy of settings, so the parent's forwarder later runs without the killing
  // hook.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // SIGKILL can't be caught and runs no destructors, so the child dies with the rows committed
    // and its cursor not yet written.
    settings.afterCommit = [] { raise(SIGKILL); };
    RecordForwarder forwarder(settings, nullptr, nullptr);
    forwarder.Start(nullptr, DbState::Unreachable);
    std::this_thread::sleep_for(60s);
    // Reached if the hook never fired. _exit skips destructors and exit handlers, so the child
    // doesn't clean up what belongs to the parent, and the exit status of 0 then fails the signal
    // check below.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // One batch is in the table while no cursor file exists. The next forwarder has to start at the
  // journal's beginning and sends these 1000 records a second time.
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records"), "1000");
  EXPECT_FALSE(std::filesystem::exists(CursorPathFor(journal)));

  RecordForwarder forwarder(settings, nullptr, nullptr);
  forwarder.Start(nullptr, DbState::Unreachable);
  EXPECT_TRUE(WaitFor([&] { return db.Query("SELECT count(*) FROM qx_records") == "2500"; }, 60s));
  // The rows become visible at the commit and the cursor follows it, so the row count alone
  // doesn't show that the forwarder has finished its bookkeeping.
  EXPECT_TRUE(WaitFor([&] { return forwarder.Status().pending == 0; }, 30s));
  forwarder.Stop(5s);
  // Counted again after the stop: the first wait ends as soon as 2500 is seen and couldn't notice
  // rows added later.
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records"), "2500");
  ForwardCursor cursor;
  std::string why;
  ASSERT_EQ(LoadCursor(CursorPathFor(journal), cursor, why), CursorLoad::Loaded);
  EXPECT_EQ(cursor.position.offset, std::filesystem::file_size(journal));
}

TEST(RecordsDatabaseTest, StopForwardsTheRecordJustAppended) {
  ScratchDatabase db("qx_last");
  const std::string folder = test::WorkFolder("last");
  const std::string journal = folder + "/j.jsonl";
  ForwarderSettings settings;
  settings.journal = journal;
  settings.url = db.Url();
  RecordLog log;
  std::string error;
  ASSERT_TRUE(log.Open(journal, error)) << error;
  for (int round = 1; round <= 5; ++round) {
    RecordForwarder forwarder(settings, nullptr, nullptr);
    forwarder.Start(nullptr, DbState::Unreachable);
    // The hook holds a reference to this round's forwarder and wakes it on an append.
    log.SetAppendedHook([&forwarder] { forwarder.Wake(); });
    // The pause grows from 100 ms to 500 ms over the rounds, so the append meets the forwarder at
    // a different moment of its work each time.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 * round));
    BoardRecord record;
    record.time = "2026-12-17T08:00:00Z";
    ASSERT_TRUE(log.Append(record, error)) << error;
    // Stop follows the append at once, so the record has to be picked up and sent within the 10 s
    // drain.
    forwarder.Stop(10s);
    // The log outlives the forwarder of this round, so the hook is cleared before the forwarder
    // goes out of scope; otherwise the next append would call into a destroyed object.
    log.SetAppendedHook(nullptr);
    EXPECT_EQ(forwarder.Status().pending, 0u) << "round " << round;
    // Each round adds one record to the same journal, so round 3 expects 3 rows: the new record
    // arrived and the two earlier ones were not stored again.
    EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records"), std::to_string(round));
  }
}

TEST(RecordsDatabaseTest, FourStationsAtOnceLoseNothing) {
  ScratchDatabase db("qx_four");
  const std::string folder = test::WorkFolder("four");
  test::WriteFirmware(folder + "/fw.bin", 2048);
  std::vector<std::unique_ptr<Qxprog>> stations;
  for (int s = 0; s < 4; ++s) {
    // Serials run from S0B0 to S3B4, so the four stations share none and 4 * 5 = 20 distinct
    // serials are expected.
    auto args = StationBoards(5, 150, "S" + std::to_string(s) + "B");
    for (const std::string& a : {std::string("station"), std::string("fw.bin"), std::string("--count"),
                                std::string("5"), std::string("--records"), "j" + std::to_string(s) + ".jsonl",
                                std::string("--records-db"), db.Url()})
      args.push_back(a);
    // The four processes are started before the first one is waited for, so they meet on a
    // database whose schema has not been made yet, and each writes a journal of its own.
    stations.push_back(std::make_unique<Qxprog>(folder, args, "station" + std::to_string(s)));
  }
  for (auto& station : stations) EXPECT_EQ(station->Wait(120s), 0) << station->Err();
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records"), "20");
  EXPECT_EQ(db.Query("SELECT count(DISTINCT serial) FROM qx_records"), "20");
  // With four stations making the schema at the same time, the recorded version still has to end
  // at the one this build knows.
  EXPECT_EQ(db.Query("SELECT max(version) FROM qx_schema"), std::to_string(kRecordsSchemaVersion));
}

TEST(RecordsDatabaseTest, PushNamesWhatIsNoRecordOrRefusedAndForwardsTheRest) {
  ScratchDatabase db("qx_push");
  const std::string folder = test::WorkFolder("push");
  std::ofstream(folder + "/old.jsonl")
      << R"({"time":"2026-12-17T08:00:00Z","host":"old","serial":"P1","result":"pass","seconds":1.0})" << "\n"
      << R"({"time":"2026-12-17T08:01:00Z","host":"old","serial":"P2","resu)" << "\n"
      << R"({"time":"2026-12-17T08:02:00Z","host":"old","serial":"P3","result":"fail","reason":"x","seconds":2})"
      << "\n"
      << R"({"time":"0000-01-01T00:00:00Z","host":"old","serial":"P4","result":"pass"})" << "\n"
      << R"({"time":"2026-12-17T08:03:00Z","host":"old","serial":"P5\u0000x","result":"pass","n\u0000":"\u0000"})"
      << "\n";
  Qxprog first(folder, {"records", "push", "old.jsonl", "--records-db", db.Url()});
  EXPECT_EQ(first.Wait(), 1);
  EXPECT_NE(first.Err().find("old.jsonl:2: not a record"), std::string::npos) << first.Err();
  EXPECT_NE(first.Err().find("old.jsonl:4: the records database refused record"), std::string::npos) << first.Err();
  // Of the five lines, the cut one isn't counted as a record, which leaves 4 read: P1, P3 and P5
  // are new and P4 is refused.
  EXPECT_NE(first.Out().find("4 records read, 3 new, 0 already stored, 1 refused"), std::string::npos)
      << first.Out();
  Qxprog again(folder, {"records", "push", "old.jsonl", "--records-db", db.Url()}, "again");
  again.Wait();
  // A second push of the same file finds the three stored records again and adds none. P4 was not
  // stored, so it is refused once more.
  EXPECT_NE(again.Out().find("4 records read, 0 new, 3 already stored, 1 refused"), std::string::npos)
      << again.Out();
  // left(serial, 2) trims the tail of P5, whose serial holds more than those two characters.
  EXPECT_EQ(db.Query("SELECT string_agg(left(serial, 2), ',' ORDER BY serial) FROM qx_records"), "P1,P3,P5");
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records WHERE passed AND time = '2026-12-17T08:00:00Z'"), "1");
  // PostgreSQL text can't hold a NUL character, so the one in P5's serial is stored as U+FFFD,
  // whose UTF-8 bytes are EF BF BD. The x after \xBD is no hex digit, so the escape ends before
  // it.
  EXPECT_EQ(db.Query("SELECT record->>'serial' FROM qx_records WHERE serial LIKE 'P5%'"), "P5\xEF\xBF\xBDx");
  // A folder is no journal.
  Qxprog folderPush(folder, {"records", "push", ".", "--records-db", db.Url()}, "folder");
  EXPECT_EQ(folderPush.Wait(), 1);
  EXPECT_NE(folderPush.Err().find("cannot read the records file ."), std::string::npos) << folderPush.Err();
}

// Records go in as one block of text: whatever could end a column or a row
// in it is stored as the station wrote it.
TEST(RecordsDatabaseTest, TextThatCouldEndAColumnOrARowIsStoredAsWritten) {
  ScratchDatabase db("qx_escapes");
  const std::string folder = test::WorkFolder("escapes");
  // In PostgreSQL's COPY text format a tab ends a column, a newline ends a row, a backslash starts
  // an escape, \N stands for null and \. ends the data. The last entry adds characters of two and
  // three bytes in UTF-8.
  const std::vector<std::string> texts = {"tab\there", "line\nend", "cr\rlf", "back\\slash\\", "\\N", "\\.", "\xC3\xA9 \xE2\x82\xAC"};
  {
    RecordLog log;
    std::string error;
    ASSERT_TRUE(log.Open(folder + "/j.jsonl", error)) << error;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      BoardRecord record;
      record.time = "2026-12-17T08:00:00Z";
      record.host = "escapes";
      record.serial = "E" + std::to_string(i);
      record.boardName = texts[i];
      record.reason = texts[i];
      ASSERT_TRUE(log.Append(record, error)) << error;
    }
  }
  Qxprog push(folder, {"records", "push", "j.jsonl", "--records-db", db.Url()});
  EXPECT_EQ(push.Wait(), 0) << push.Err();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string serial = "'E" + std::to_string(i) + "'";
    EXPECT_EQ(db.Query("SELECT reason FROM qx_records WHERE serial = " + serial), texts[i]);
    // Checks the board_name column and the same field inside the stored JSON in one query. In SQL,
    // joining with a null gives null, so a value taken for \N in either place would fail the
    // comparison.
    EXPECT_EQ(db.Query("SELECT board_name || '|' || (record->>'board_name') FROM qx_records WHERE serial = " + serial),
              texts[i] + "|" + texts[i]);
  }
}

TEST(RecordsDatabaseTest, BadUrlOrRefusalEndsTheRunBeforeAnyBoard) {
  ScratchDatabase db("qx_refused");
  const std::string folder = test::WorkFolder("refused");
  test::WriteFirmware(folder + "/fw.bin", 1024);
  const std::string cluster = test::Trim(test::ReadAll(std::string(QX_PG_STATE) + "/cluster"));
  // Built from the first six characters of the real password with text around them, so the search
  // for it in the output has a distinctive string to look for.
  const std::string secret = "Pw" + Password().substr(0, 6) + "x9";  // never the right one
  // The list covers an unknown option, a quote that is never closed, a wrong password in both the
  // keyword and the URL form, and a database that doesn't exist. That last one takes the right
  // password from the passfile, so the missing database is what ends it.
  const std::string urls[] = {
      "postgresql://qxtest:" + secret + "@/qx_refused?host=" + cluster + "&no_such_option=1",
      "password='" + secret + " host=" + cluster,
      "host=" + cluster + " user=qxtest dbname=qx_refused password=" + secret,
      "postgresql://qxtest:" + secret + "@/qx_refused?host=" + cluster,
      "host=" + cluster + " user=qxtest dbname=no_such_db passfile=" + QX_PG_STATE + "/pgpass",
      // An unescaped '@' in the password: its tail would be taken for the host.
      "postgresql://qxtest:ab@" + secret + "@/qx_refused?host=" + cluster,
  };
  for (std::size_t i = 0; i < std::size(urls); ++i) {
    const std::string tag = "run" + std::to_string(i);
    Qxprog run(folder, {"--emulate", "pid=2404,bcd=011f", "--trace", tag + ".trace", "burn", "fw.bin", "--all",
                        "--records", tag + ".jsonl", "--records-db", urls[i]},
               tag);
    EXPECT_EQ(run.Wait(), 1) << urls[i];
    EXPECT_NE(run.Err().find("qxprog: "), std::string::npos) << run.Err();
    // Both streams are searched, since an error message could quote the connection string back
    // with the password in it.
    EXPECT_EQ((run.Out() + run.Err()).find(secret), std::string::npos) << run.Out() << run.Err();
    // "FATAL:" is the prefix PostgreSQL puts before such errors; the message is expected without
    // it.
    EXPECT_EQ(run.Err().find("FATAL:"), std::string::npos) << run.Err();
    // No journal and no trace file show that the run ended before it opened its records or touched
    // a board. The trace name is searched for anywhere in a file name, so names with something
    // added to it are caught as well.
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + tag + ".jsonl")) << urls[i];
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename().string().find(tag + ".trace"), std::string::npos) << urls[i];
  }
  // A server that does not answer is no reason to stop: the journal keeps the record.
  Qxprog away(folder, {"--emulate", "pid=2404,bcd=011f", "burn", "fw.bin", "--all", "--records", "away.jsonl",
                       "--records-db", "host=" + folder + "/nowhere user=qxtest dbname=x"},
              "away");
  // The host names a folder in which no server listens, so the connection fails without any
  // answer. Unlike the refusals above, this lets the burn go on and exit with 0.
  EXPECT_EQ(away.Wait(), 0) << away.Err();
  EXPECT_EQ(LineCount(folder + "/away.jsonl"), 1u);
  EXPECT_NE(away.Out().find("records database unreachable"), std::string::npos) << away.Out();
  EXPECT_NE(away.Err().find("1 record waits in away.jsonl"), std::string::npos) << away.Err();
}

TEST(RecordsDatabaseTest, PasswordNeverShowsInOutputJournalOrTable) {
  ScratchDatabase db("qx_secret");
  const std::string folder = test::WorkFolder("secret");
  test::WriteFirmware(folder + "/fw.bin", 1024);
  const std::string cluster = test::Trim(test::ReadAll(std::string(QX_PG_STATE) + "/cluster"));
  const std::string password = Password();
  Qxprog run(folder, {"--emulate", "pid=2404,bcd=011f", "burn", "fw.bin", "--all", "--records", "j.jsonl", "--json",
                      "--records-db", "postgresql://qxtest:" + password + "@/qx_secret?host=" + cluster});
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  // One stored row makes sure that the search below looks at a real record and not at an empty
  // table.
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records"), "1");
  // The right password is used here, so the run succeeds and writes its output, journal, cursor
  // and table row, which are the places searched for it.
  for (const std::string& text : {run.Out(), run.Err(), test::ReadAll(folder + "/j.jsonl"),
                                  test::ReadAll(folder + "/j.jsonl.cursor"),
                                  db.Query("SELECT string_agg(record::text, '') FROM qx_records")})
    EXPECT_EQ(text.find(password), std::string::npos) << text;
}

// The server's passing state never refuses a record: the batch waits with the
// cursor unmoved and goes when the server can take it; a lasting fault is a
// state the station shows.
TEST(RecordsDatabaseTest, AServerFaultHoldsRecordsBackAndNeverDropsThem) {
  // Each case breaks the database with fault, expects the forwarder to report state with words in
  // its message, then repairs it with mend.
  struct Case {
    const char* name;
    const char* fault;  // run in a session of its own, kept open
    const char* mend;
    const char* state;
    const char* words;
  };
  // ACCESS EXCLUSIVE conflicts with every other lock mode, so the insert waits until the lock
  // timeout ends it. A lock or a read-only database counts as "waiting", a missing table as
  // "refused"; in all three cases the records are kept.
  const Case cases[] = {
      {"lock", "BEGIN; LOCK TABLE qx_records IN ACCESS EXCLUSIVE MODE", "ROLLBACK", "waiting", "lock timeout"},
      {"renamed", "ALTER TABLE qx_records RENAME TO qx_records_away", "ALTER TABLE qx_records_away RENAME TO qx_records",
       "refused", "qx_records"},
      {"read_only", "ALTER DATABASE qx_fault_read_only SET default_transaction_read_only = on",
       "ALTER DATABASE qx_fault_read_only RESET default_transaction_read_only", "waiting", "read-only"},
  };
  for (const auto& c : cases) {
    // The read_only case names its database in the SQL, so this prefix and the case's name have to
    // add up to qx_fault_read_only.
    ScratchDatabase db(std::string("qx_fault_") + c.name);
    const std::string folder = test::WorkFolder(std::string("fault_") + c.name);
    const std::string journal = folder + "/j.jsonl";
    MakeSchema(db.Url());
    // Connected before the fault is set. ALTER DATABASE ... SET applies to sessions opened
    // afterwards, so the forwarder gets a read-only session while this one can still run the mend.
    Session holder(db.Url());
    holder.Run(c.fault);
    RecordLog log;
    std::string error;
    ASSERT_TRUE(log.Open(journal, error)) << error;
    AppendRecords(log, c.name, 2);
    WatchedForwarder watched(journal, db.Url());
    EXPECT_TRUE(WaitFor([&] { return watched.States().find(c.state) != std::string::npos; }, 30s))
        << c.name << ": " << watched.States();
    EXPECT_NE(watched.States().find(c.words), std::string::npos) << c.name << ": " << watched.States();
    // The cursor must not have moved, or the two records would be skipped once the fault is
    // mended.
    EXPECT_EQ(CursorOffset(journal), 0u) << c.name;
    EXPECT_EQ(watched.Notes().find("refused record"), std::string::npos) << c.name << ": " << watched.Notes();
    holder.Run(c.mend);
    // Nothing prods the forwarder after the mend: its own retry has to find the database usable
    // and send the held batch.
    EXPECT_TRUE(WaitFor([&] { return db.Query("SELECT count(*) FROM qx_records") == "2"; }, 30s)) << c.name;
    watched.forwarder->Stop(5s);
    EXPECT_EQ(watched.forwarder->Status().pending, 0u) << c.name;
    EXPECT_EQ(CursorOffset(journal), std::filesystem::file_size(journal)) << c.name;
  }
}

// A record the server refuses for good, though for no fault of its values'
// kind (an index's row limit, a trigger of the site's own), is named and set
// aside; the records around it are stored.
TEST(RecordsDatabaseTest, ARecordThatCanNeverBeStoredHoldsNoOtherBack) {
  // Random letters: a repeated one would be compressed under the index's limit.
  std::string longName;
  std::mt19937 random(39);
  // 3072 letters exceed the row limit of a PostgreSQL btree index, roughly a third of an 8 kB
  // page. The generator has a fixed seed and its sequence is set by the C++ standard, so the name
  // is the same on each run.
  for (int i = 0; i < 3072; ++i) longName += static_cast<char>('a' + random() % 26);
  struct Case {
    const char* name;
    const char* site;  // run once the schema is made
    std::string badJob;
    const char* words;
  };
  const Case cases[] = {
      {"index_row", "", longName, "index row size"},
      {"site_trigger",
       "CREATE FUNCTION site_check() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
       " IF NEW.record->>'job_name' = 'forbidden' THEN RAISE EXCEPTION 'job forbidden here'; END IF;"
       " RETURN NEW; END $$; CREATE TRIGGER site_check BEFORE INSERT ON qx_records"
       " FOR EACH ROW EXECUTE FUNCTION site_check()",
       "forbidden", "job forbidden here"},
  };
  for (const auto& c : cases) {
    ScratchDatabase db(std::string("qx_never_") + c.name);
    const std::string journal = test::WorkFolder(std::string("never_") + c.name) + "/j.jsonl";
    MakeSchema(db.Url());
    // The Session is a temporary and closes at the end of this statement; the trigger it made
    // stays in the database. An empty site text skips the step.
    if (*c.site) Session(db.Url()).Run(c.site);
    RecordLog log;
    std::string error;
    ASSERT_TRUE(log.Open(journal, error)) << error;
    for (const std::string& job : {std::string("good"), c.badJob, std::string("good")}) {
      BoardRecord record;
      record.time = "2026-12-17T08:00:00Z";
      record.host = "h";
      // Both good records get the serial N4 and the same time, host and job. Two rows are still
      // expected, so alike contents must not make the second pass for a repeat of the first.
      record.serial = "N" + std::to_string(job.size());
      record.jobName = job;
      record.passed = true;
      ASSERT_TRUE(log.Append(record, error)) << error;
    }
    WatchedForwarder watched(journal, db.Url());
    // The cursor reaches the journal's end although one record was refused: a record set aside is
    // passed over and not tried for ever.
    EXPECT_TRUE(WaitFor([&] { return CursorOffset(journal) == std::filesystem::file_size(journal); }, 30s))
        << c.name << ": " << watched.States();
    watched.forwarder->Stop(5s);
    EXPECT_EQ(db.Query("SELECT string_agg(job, ',') FROM qx_records"), "good,good") << c.name;
    EXPECT_NE(watched.Notes().find("j.jsonl:2: the records database refused record"), std::string::npos)
        << c.name << ": " << watched.Notes();
    EXPECT_NE(watched.Notes().find(c.words), std::string::npos) << c.name << ": " << watched.Notes();
    EXPECT_EQ(watched.forwarder->Status().pending, 0u) << c.name;
  }
}

// A stop cancels a statement that waits on another session's lock, within the drain it was given.
TEST(RecordsDatabaseTest, AStopCancelsAStatementWaitingOnALock) {
  ScratchDatabase db("qx_cancel");
  const std::string folder = test::WorkFolder("cancel");
  const std::string journal = folder + "/j.jsonl";
  MakeSchema(db.Url());
  Session holder(db.Url());
  // The transaction is left open, so the lock is held until the ROLLBACK at the end of the test.
  holder.Run("BEGIN; LOCK TABLE qx_records IN ACCESS EXCLUSIVE MODE");
  RecordLog log;
  std::string error;
  ASSERT_TRUE(log.Open(journal, error)) << error;
  AppendRecords(log, "C", 1);
  WatchedForwarder watched(journal, db.Url());
  // The insert is waiting on the lock once the session shows it.
  ASSERT_TRUE(WaitFor([&] { return db.Query("SELECT count(*) FROM pg_locks WHERE NOT granted") != "0"; }, 30s));
  const auto before = std::chrono::steady_clock::now();
  watched.forwarder->Stop(200ms);
  // The bound lies between the 200 ms drain and the 5 s lock timeout, so a stop that merely sat
  // out the timeout would generally fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);  // the lock timeout is 5 s
  // The cancelled record still counts as pending and the cursor is still at 0, so it is left in
  // the journal for a later forwarder.
  EXPECT_EQ(watched.forwarder->Status().pending, 1u);
  EXPECT_EQ(CursorOffset(journal), 0u);
  holder.Run("ROLLBACK");
}

// A station's role may insert and read, nothing more: the schema made by
// another role is found by a catalog query and used as it is.
TEST(RecordsDatabaseTest, AStationRoleThatMayOnlyInsertAndReadIsEnough) {
  ScratchDatabase db("qx_rights");
  const std::string folder = test::WorkFolder("rights");
  MakeSchema(db.Url());
  {
    Session admin(db.Url());
    // Roles belong to the whole server and not to one database, so they can outlast the scratch
    // database of an earlier run and are dropped first. NOLOGIN is enough, because the role is
    // taken on through the connection's options.
    admin.Run("DROP ROLE IF EXISTS qx_station; CREATE ROLE qx_station NOLOGIN");
    admin.Run("DROP ROLE IF EXISTS qx_nobody; CREATE ROLE qx_nobody NOLOGIN");
    // qx_nobody may read the schema tables but has no right on qx_records, so its push gets past
    // the schema check and is refused at the records themselves.
    admin.Run("GRANT SELECT ON qx_schema, qx_database TO qx_station, qx_nobody");
    admin.Run("GRANT SELECT, INSERT ON qx_records TO qx_station");
  }
  // A retried board: what the server keeps beside the records is kept for this role too.
  std::ofstream(folder + "/old.jsonl") << R"({"time":"2026-12-17T08:00:00Z","serial":"R1","result":"fail"})" << "\n"
                                       << R"({"time":"2026-12-17T08:01:00Z","serial":"R1","result":"pass"})" << "\n";
  Qxprog station(folder, {"records", "push", "old.jsonl", "--records-db", db.Url() + " options='-c role=qx_station'"});
  EXPECT_EQ(station.Wait(), 0) << station.Err();
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records"), "2");
  Qxprog nobody(folder, {"records", "push", "old.jsonl", "--records-db", db.Url() + " options='-c role=qx_nobody'"},
                "nobody");
  EXPECT_EQ(nobody.Wait(), 1);
  EXPECT_NE(nobody.Err().find("permission denied for table qx_records"), std::string::npos) << nobody.Err();
  // The server's own wording is passed on without its "ERROR:" prefix.
  EXPECT_EQ(nobody.Err().find("ERROR:"), std::string::npos) << nobody.Err();
}

// A journal renamed away while the forwarder runs is read to its end; one
// renamed while it did not is found beside the journal and read on from the
// cursor, and the new file is read from its start, never from inside a line.
TEST(RecordsDatabaseTest, ARotatedJournalLosesNoRecord) {
  ScratchDatabase db("qx_rotated");
  const std::string folder = test::WorkFolder("rotated");
  MakeSchema(db.Url());
  const std::string journal = folder + "/j.jsonl";
  RecordLog log;
  std::string error;
  ASSERT_TRUE(log.Open(journal, error)) << error;
  AppendRecords(log, "FIRST", 3);
  const auto count = [&] { return db.Query("SELECT count(*) FROM qx_records"); };
  {
    WatchedForwarder watched(journal, db.Url());
    // The first three records are stored before the rename, so the forwarder is already at work on
    // the file when it moves.
    ASSERT_TRUE(WaitFor([&] { return count() == "3"; }, 30s));
    AppendRecords(log, "LIVEOLD", 2);
    // The forwarder may not have sent the two LIVEOLD records yet. The same open log writes on
    // after the rename and starts a new file at the journal's path, so 3 + 2 + 4 = 9 rows are
    // expected.
    std::filesystem::rename(journal, journal + ".1");
    AppendRecords(log, "LIVENEW", 4);
    EXPECT_TRUE(WaitFor([&] { return count() == "9"; }, 30s)) << count();
    watched.forwarder->Stop(5s);
  }
  // Rotated while no forwarder ran: the file it was forwarding is found beside the journal by its identity.
  AppendRecords(log, "LEFT", 2);
  // j.jsonl.2 now holds the four forwarded LIVENEW records and the two LEFT ones still to send,
  // and the new journal gets six more: 9 + 2 + 6 = 17.
  std::filesystem::rename(journal, journal + ".2");
  AppendRecords(log, "AFTER", 6);
  {
    WatchedForwarder watched(journal, db.Url());
    EXPECT_TRUE(WaitFor([&] { return count() == "17"; }, 30s)) << count();
    watched.forwarder->Stop(5s);
    EXPECT_NE(watched.Notes().find("forwarding the rest of " + journal + ".2 before it"), std::string::npos)
        << watched.Notes();
    // The hint to push a file by hand must not appear, because the rotated file was found and its
    // rest forwarded.
    EXPECT_EQ(watched.Notes().find("records push"), std::string::npos) << watched.Notes();
    // Starting the new file at the old file's offset could land inside a line, which would show up
    // as "not a record".
    EXPECT_EQ(watched.Notes().find("not a record"), std::string::npos) << watched.Notes();
  }
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records WHERE serial LIKE 'LEFT%'"), "2");
  // A damaged cursor is said, and the journal forwarded again from its start (stored once).
  std::ofstream(CursorPathFor(journal)) << "{\"database\":";
  WatchedForwarder again(journal, db.Url());
  // Pending can be 0 before the forwarder has counted anything, so the wait also asks for a cursor
  // above 0. The damaged one reads as 0 until a good one replaces it.
  EXPECT_TRUE(WaitFor([&] { return again.forwarder->Status().pending == 0 && CursorOffset(journal) > 0; }, 30s));
  again.forwarder->Stop(5s);
  EXPECT_NE(again.Notes().find("is damaged"), std::string::npos) << again.Notes();
  EXPECT_EQ(count(), "17");
}

// Sorted by serial, so the comparison doesn't depend on the order in which the rows arrived.
std::string Serials(const ScratchDatabase& db) {
  return db.Query("SELECT string_agg(serial, ',' ORDER BY serial) FROM qx_records");
}

// A folder of the test's own with a journal open in it, and the schema made.
std::string OpenJournal(const ScratchDatabase& db, const std::string& name, RecordLog& log) {
  const std::string journal = test::WorkFolder(name) + "/j.jsonl";
  MakeSchema(db.Url());
  std::string error;
  // EXPECT is used because ASSERT returns without a value and so can't stand in a function that
  // returns a string.
  EXPECT_TRUE(log.Open(journal, error)) << error;
  return journal;
}

// The database away over a weekend of daily rotations: the forwarder keeps
// each file that came to the journal's path, counts its records as waiting,
// and sends every one of them, file by file, when the database is back; a
// station restarted meanwhile finds the same files by what its cursor kept.
TEST(RecordsDatabaseTest, TwoRotationsDuringAnOutageLoseNoFile) {
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "restarted during the outage" : "running throughout");
    ScratchDatabase db(restarted ? "qx_weekend_restarted" : "qx_weekend");
    RecordLog log;
    const std::string journal = OpenJournal(db, restarted ? "weekend_restarted" : "weekend", log);
    AppendRecords(log, "THU", 1);
    auto watched = std::make_unique<WatchedForwarder>(journal, db.Url());
    // THU0 is stored before the outage, so a cursor exists that ties the forwarder to this first
    // file.
    ASSERT_TRUE(WaitFor([&] { return Serials(db) == "THU0"; }, 30s));
    test::ServerControl("stop");
    AppendRecords(log, "FRI", 2);
    // Reads watched through a reference, so it follows whichever forwarder the pointer holds. The
    // expected counts leave out THU0: 2 for Friday, 2 + 3 = 5 after Saturday, 5 + 4 = 9 after
    // Sunday.
    const auto waiting = [&](std::uint64_t records) {
      return WaitFor([&] { return watched->forwarder->Status().pending == records; }, 30s);
    };
    // The outcomes during the outage are kept in variables and checked after the server is back
    // up, so a failure can't leave it stopped for the next test.
    const bool away = WaitFor([&] { return watched->States().find("unreachable") != std::string::npos; }, 30s);
    std::filesystem::rename(journal, journal + ".1");  // Saturday
    AppendRecords(log, "SAT", 3);
    const bool countedSaturday = waiting(5);
    // The older file has to move first: renaming the journal to .1 while Friday's file still had
    // that name would replace it and lose its records.
    std::filesystem::rename(journal + ".1", journal + ".2");  // Sunday
    std::filesystem::rename(journal, journal + ".1");
    AppendRecords(log, "SUN", 4);
    const bool countedSunday = waiting(9);
    if (restarted) {
      // With the database away there is nothing to drain, so the stop gets no time. It comes
      // before the new forwarder is built, because make_unique runs before the assignment destroys
      // the old one and both would otherwise work on the same journal.
      watched->forwarder->Stop(0ms);
      watched = std::make_unique<WatchedForwarder>(journal, db.Url());
    }
    test::ServerControl("start");
    ASSERT_TRUE(away) << watched->States();
    EXPECT_TRUE(countedSaturday && countedSunday) << watched->forwarder->Status().pending;
    EXPECT_TRUE(WaitFor([&] { return db.Query("SELECT count(*) FROM qx_records") == "10"; }, 60s)) << Serials(db);
    watched->forwarder->Stop(5s);
    EXPECT_EQ(Serials(db), "FRI0,FRI1,SAT0,SAT1,SAT2,SUN0,SUN1,SUN2,SUN3,THU0");
    EXPECT_EQ(watched->forwarder->Status().pending, 0u);
    // After the older files are sent the cursor belongs to the journal at its usual path, so its
    // offset is compared with that file's size.
    EXPECT_EQ(CursorOffset(journal), std::filesystem::file_size(journal));
    EXPECT_EQ(watched->Notes().find("records push"), std::string::npos) << watched->Notes();
  }
}

// Rotated twice while no forwarder ran: the file between the one it was
// forwarding and the journal is named for records push, never passed over in silence.
TEST(RecordsDatabaseTest, AFileRotatedPastWhileNoForwarderRanIsNamed) {
  ScratchDatabase db("qx_named");
  RecordLog log;
  const std::string journal = OpenJournal(db, "named", log);
  AppendRecords(log, "A", 1);
  {
    WatchedForwarder watched(journal, db.Url());
    ASSERT_TRUE(WaitFor([&] { return Serials(db) == "A0"; }, 30s));
    watched.forwarder->Stop(5s);
  }
  // B goes into the file that A was forwarded from. After the renames below .2 holds A and B, .1
  // holds C, and the journal holds D.
  AppendRecords(log, "B", 1);
  std::filesystem::rename(journal, journal + ".1");
  AppendRecords(log, "C", 1);
  std::filesystem::rename(journal + ".1", journal + ".2");
  std::filesystem::rename(journal, journal + ".1");
  AppendRecords(log, "D", 1);
  WatchedForwarder watched(journal, db.Url());
  // B0 is found through the cursor and D0 is in the journal. C0 is in neither file and has to be
  // missing here, since the note names its file instead.
  EXPECT_TRUE(WaitFor([&] { return Serials(db) == "A0,B0,D0"; }, 30s)) << Serials(db);
  watched.forwarder->Stop(5s);
  EXPECT_NE(watched.Notes().find("records may wait in " + journal + ".1; send them with qxprog records push FILE"),
            std::string::npos)
      << watched.Notes();
  // Follows the note's advice by pushing the named file by hand, which brings in the missing C0.
  Qxprog push(std::filesystem::path(journal).parent_path().string(),
              {"records", "push", "j.jsonl.1", "--records-db", db.Url()});
  EXPECT_EQ(push.Wait(), 0) << push.Err();
  EXPECT_EQ(Serials(db), "A0,B0,C0,D0");
}

// logrotate's copytruncate: the records after the cursor are in the copy,
// which is found by the line the cursor was after and sent before the journal.
TEST(RecordsDatabaseTest, ACopiedAndTruncatedJournalLosesNoRecord) {
  ScratchDatabase db("qx_copytruncate");
  RecordLog log;
  const std::string journal = OpenJournal(db, "copytruncate", log);
  AppendRecords(log, "A", 2);
  WatchedForwarder watched(journal, db.Url());
  ASSERT_TRUE(WaitFor([&] { return Serials(db) == "A0,A1"; }, 30s));
  test::ServerControl("stop");
  AppendRecords(log, "B", 3);
  // The three records are counted before the copy is made, so the forwarder has seen them in the
  // journal before it is cut.
  const bool away = WaitFor([&] { return watched.forwarder->Status().pending == 3; }, 30s);
  std::filesystem::copy_file(journal, journal + "-20261219");
  // Truncating keeps the same file at the path, now shorter than the cursor's offset, so a rename
  // can't explain where the B records went; they exist only in the copy.
  std::filesystem::resize_file(journal, 0);
  AppendRecords(log, "C", 1);
  // Three from the copy and one from the truncated journal make 4. A0 and A1 are in the copy too,
  // but lie before the cursor and aren't counted.
  const bool counted = WaitFor([&] { return watched.forwarder->Status().pending == 4; }, 30s);
  test::ServerControl("start");
  EXPECT_TRUE(away && counted) << watched.forwarder->Status().pending;
  EXPECT_TRUE(WaitFor([&] { return Serials(db) == "A0,A1,B0,B1,B2,C0"; }, 60s)) << Serials(db);
  watched.forwarder->Stop(5s);
  EXPECT_NE(watched.Notes().find("copied and truncated"), std::string::npos) << watched.Notes();
  EXPECT_EQ(watched.forwarder->Status().pending, 0u);
}

// A journal forwarded to one database never goes to another.
TEST(RecordsDatabaseTest, AJournalGoesToOneDatabaseOnly) {
  ScratchDatabase first("qx_first"), second("qx_second");
  const std::string folder = test::WorkFolder("one_db");
  MakeSchema(first.Url());
  MakeSchema(second.Url());
  test::WriteFirmware(folder + "/fw.bin", 1024);
  const std::string journal = folder + "/j.jsonl";
  RecordLog log;
  std::string error;
  ASSERT_TRUE(log.Open(journal, error)) << error;
  AppendRecords(log, "A", 2);
  {
    // The first forwarder stores both records and leaves a cursor that ties the journal to this
    // database.
    WatchedForwarder watched(journal, first.Url());
    ASSERT_TRUE(WaitFor([&] { return first.Query("SELECT count(*) FROM qx_records") == "2"; }, 30s));
    watched.forwarder->Stop(5s);
  }
  WatchedForwarder other(journal, second.Url());
  EXPECT_TRUE(WaitFor([&] { return other.States().find("refused") != std::string::npos; }, 30s));
  other.forwarder->Stop(1s);
  EXPECT_NE(other.States().find("forwarded to another records database"), std::string::npos) << other.States();
  // The refusal has to come before anything is sent, so the second database stays empty.
  EXPECT_EQ(second.Query("SELECT count(*) FROM qx_records"), "0");
  Qxprog run(folder, {"--emulate", "pid=2404,bcd=011f", "--trace", "run.trace", "burn", "fw.bin", "--all",
                      "--records", "j.jsonl", "--records-db", second.Url()});
  // A burn checks the same tie at its start and ends with 1; the journal still having two lines
  // shows that no board was recorded.
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_NE(run.Err().find("give this run a journal of its own"), std::string::npos) << run.Err();
  EXPECT_EQ(LineCount(journal), 2u);
}

}  // namespace
}  // namespace qx
