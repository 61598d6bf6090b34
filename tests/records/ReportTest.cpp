// The report over a set of records the test makes and counts itself: the
// journals and the database must both give the test's figures (first-pass
// and final yield, retries, per slot, per hour, failures by kind), in any
// time zone; and a database made by an older program is migrated with its
// records' keys filled from their JSON.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <nlohmann/json.hpp>

#include "records/IsoUtc.h"
#include "records/RecordsSchema.h"
#include "support/PgTestSupport.h"

namespace qx {
namespace {

using test::Qxprog;
using test::ScratchDatabase;
using Json = nlohmann::json;

// What the test expects of one group, counted as the records are made.
struct Expected {
  // Boards, firstPass and finalPass are counted on a board's first attempt only, so a retry adds
  // to attempts and perhaps passed. A board that fails and then passes gives attempts 2, passed 1,
  // boards 1, firstPass 0, finalPass 1.
  int attempts = 0, passed = 0, boards = 0, firstPass = 0, finalPass = 0;
  std::set<std::string> hours;
};

// Cuts the hour out of the text by position: "2026-12-17T20:33:04Z" gives "2026-12-17 20:00", the
// form in which the report names its hours.
std::string UtcHour(std::int64_t t) {
  const std::string iso = IsoUtc(t);  // "2026-12-17T20:33:04Z"
  return iso.substr(0, 10) + " " + iso.substr(11, 2) + ":00";
}
// The same records counted three ways: all together, by slot and by UTC hour. A board retried in a
// later hour stays a board of the hour of its first attempt.
struct LineRecords {
  std::map<std::string, Expected> slots, hours;
  Expected all;
  std::map<std::string, int> kinds;
};

// 60 boards over two stations, two slots each, some hours apart; every fifth
// board fails first and is retried (every tenth fails again), failures of
// each kind, one written before kinds were named; one record has no serial.
LineRecords WriteRecords(const std::string& folder) {
  LineRecords expected;
  std::ofstream a(folder + "/a.jsonl"), b(folder + "/b.jsonl");
  const std::int64_t start = 1797490800;  // 2026-12-17T07:00:00Z
  const char* kinds[] = {"refused", "vanished", "checksum_mismatch", "", "open_failed", "refused"};
  int made = 0;
  // Writes one record and counts it at once. The caller says whether this is the board's first
  // attempt and how the board ends, since a first attempt must already be credited with the final
  // result.
  const auto add = [&](int board, std::int64_t time, bool passed, bool first, bool finallyPassed,
                       const std::string& serial) {
    // Station and slot follow from the board's number alone, so a retry lands where the first
    // attempt was. Remainders by two and by three combine to six station and slot pairs.
    const std::string host = board % 2 ? "st-b" : "st-a";
    const std::string slot = "Port_#000" + std::to_string(1 + board % 3) + ".Hub_#0001";
    nlohmann::ordered_json r = {{"time", IsoUtc(time)}, {"host", host},           {"serial", serial},
                                {"pid", "2404"},        {"result", passed ? "pass" : "fail"},
                                {"seconds", 1.25 + board * 0.011}, {"job_name", board < 30 ? "j1" : "j2"},
                                {"location", slot}};
    if (!passed) {
      const std::string kind = kinds[made % 6];
      if (!kind.empty()) r["failure"] = kind;
      ++expected.kinds[kind.empty() ? "unknown" : kind];
    }
    ++made;
    // Indexing the maps makes a group on its first record. The pointers stay good while later
    // groups are added, because std::map doesn't move its elements.
    for (Expected* e : {&expected.all, &expected.slots[slot], &expected.hours[UtcHour(time)]}) {
      ++e->attempts;
      e->passed += passed;
      e->boards += first;
      e->firstPass += first && passed;
      e->finalPass += first && finallyPassed;
      e->hours.insert(UtcHour(time));
    }
    (made % 2 ? a : b) << r.dump() << "\n";
  };
  // Gives 60 first attempts and 12 retries, 72 records in all. Boards 0, 10, 20 and so on fail
  // twice, so 48 boards pass at first and 54 in the end.
  for (int i = 0; i < 60; ++i) {
    // Board 39 burns at 10:08:30 and board 40 at 14:13:20. With the retries, the records fall in
    // seven UTC hours: 07 to 10 and 14 to 16.
    const std::int64_t t = start + i * 290 + (i >= 40 ? 4 * 3600 : 0);  // a gap of hours with no burn
    const std::string serial = i == 7 ? "" : "SN" + std::to_string(i);
    const bool retried = i % 5 == 0, passesAtLast = i % 10 != 0;
    // Board 5 goes in as failed but finally passed, board 10 as failed both ways. Board 7, the one
    // with no serial, is not retried, so it needs no matching to a second record.
    add(i, t, !retried, true, !retried || passesAtLast, serial);
    if (retried) add(i, t + 3700, passesAtLast, false, passesAtLast, serial);  // the retry in the next hour
  }
  return expected;
}

// Works for the whole report and for one slot or hour alike, as they share these figures' names.
// The trace names the group in a failure's message.
void ExpectFigures(const Json& figures, const Expected& e, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(figures["attempts"], e.attempts);
  EXPECT_EQ(figures["passed"], e.passed);
  EXPECT_EQ(figures["failed"], e.attempts - e.passed);
  EXPECT_EQ(figures["boards"], e.boards);
  EXPECT_EQ(figures["first_pass"], e.firstPass);
  EXPECT_EQ(figures["final_passed"], e.finalPass);
  // In one hour this also counts retries whose first attempt was in an earlier hour.
  EXPECT_EQ(figures["retries"], e.attempts - e.boards);
  EXPECT_EQ(figures["hours"], static_cast<int>(e.hours.size()));
  // The rate divides attempts, not boards, by the hours that have a record: 72 / 7 is about 10.286
  // for all, and the empty hours of the gap don't lower it.
  EXPECT_NEAR(figures["boards_per_hour"].get<double>(), 1.0 * e.attempts / e.hours.size(), 0.001);
}

// Checks with EXPECT, since ASSERT can't be used in a function that returns a value. Parsing is
// told not to throw, so broken output shows as a discarded value and is printed.
Json RunReport(const std::string& folder, std::vector<std::string> args, const std::string& tag) {
  args.insert(args.begin(), {"report", "--json"});
  Qxprog report(folder, args, tag);
  EXPECT_EQ(report.Wait(), 0) << report.Err();
  auto json = Json::parse(report.Out(), nullptr, false);
  EXPECT_FALSE(json.is_discarded()) << report.Out();
  return json;
}

// The sources name where the records were read from, which differs between journals and database.
// The report is taken by value, so the caller's keeps its sources.
Json WithoutSources(Json report) {
  report.erase("sources");
  return report;
}

TEST(LineReportTest, JournalsAndDatabaseGiveTheFiguresOfTheRecordsMade) {
  ScratchDatabase db("qx_line_report");
  const std::string folder = test::WorkFolder("line-report");
  const LineRecords expected = WriteRecords(folder);
  // A board's retry and its first attempt are in different journals: b first
  // stores some retries before their first attempts; a again stores nothing.
  int pushes = 0;
  for (const char* journal : {"b.jsonl", "a.jsonl", "a.jsonl"}) {
    Qxprog push(folder, {"records", "push", journal, "--records-db", db.Url()},
                "push-" + std::to_string(++pushes));
    ASSERT_EQ(push.Wait(), 0) << push.Err();
  }
  const std::vector<std::string> journals = {"--records", "a.jsonl", "--records", "b.jsonl"};
  const std::vector<std::string> database = {"--records-db", db.Url()};
  // Runs one report from each source with the same extra options and requires equal results. The
  // journals' report can then stand for both, so later checks on it hold for the database too.
  const auto both = [&](std::vector<std::string> extra, const std::string& tag) {
    auto j = journals, d = database;
    j.insert(j.end(), extra.begin(), extra.end());
    d.insert(d.end(), extra.begin(), extra.end());
    const Json fromJournals = RunReport(folder, j, "journals-" + tag), fromDatabase = RunReport(folder, d, "database-" + tag);
    EXPECT_EQ(WithoutSources(fromJournals), WithoutSources(fromDatabase)) << tag;
    return fromJournals;
  };

  const Json utc = both({"--tz", "UTC"}, "utc");
  ExpectFigures(utc["all"], expected.all, "all");
  // Equal sizes together with at(), which throws for an unknown name, catch both a missing slot
  // and an unexpected one.
  ASSERT_EQ(utc["slots"].size(), expected.slots.size());
  for (const auto& slot : utc["slots"]) ExpectFigures(slot, expected.slots.at(slot["slot"]), slot["slot"]);
  ASSERT_EQ(utc["hours"].size(), expected.hours.size());
  for (const auto& hour : utc["hours"]) ExpectFigures(hour, expected.hours.at(hour["hour"]), hour["hour"]);
  std::map<std::string, int> kinds;
  for (const auto& failure : utc["failures"]) kinds[failure["kind"]] = failure["count"];
  EXPECT_EQ(kinds, expected.kinds);
  EXPECT_EQ(utc["period"]["first_record"], "2026-12-17T07:00:00+00:00");
  EXPECT_EQ(utc["stations"].size(), 2u);
  EXPECT_EQ(utc["station_slots"].size(), 6u);

  // Half an hour off UTC: other hours, the same boards.
  const Json india = both({"--tz", "Asia/Kolkata"}, "india");
  // 07:00 UTC is 12:30 in India, which belongs to the local hour 12:00.
  EXPECT_EQ(india["hours"][0]["hour"], "2026-12-17 12:00");
  // Only figures that don't depend on where hours begin are compared; the number of hours may
  // change with the zone.
  for (const char* same : {"attempts", "boards", "first_pass", "final_passed", "retries"})
    EXPECT_EQ(india["all"][same], utc["all"][same]) << same;
  EXPECT_EQ(india["period"]["first_record"], "2026-12-17T12:30:00+05:30");

  // A period in local time is the same period given with an offset.
  const Json local = both({"--tz", "Asia/Kolkata", "--since", "2026-12-17T14:00", "--until", "2026-12-17 19:00"},
                          "local");
  // 14:00 at +05:30 is 08:30 UTC. The two ends are written in different offsets on purpose, so
  // each must be read with its own.
  const Json offset = both({"--tz", "Asia/Kolkata", "--since", "2026-12-17T08:30:00Z", "--until",
                            "2026-12-17T19:00:00+05:30"},
                           "offset");
  EXPECT_EQ(WithoutSources(local), WithoutSources(offset));
  // Two empty reports would be equal as well, so the period must hold some records.
  EXPECT_GT(local["all"]["attempts"].get<int>(), 0);
  // Ends inside quarter hours, between a board's first attempt and its retry.
  const Json cut = both({"--tz", "UTC", "--since", "2026-12-17T07:52:30Z", "--until", "2026-12-17T11:40:10Z"}, "cut");
  // Boards 0, 5 and 10 start before 07:52:30 and are retried after it; board 10, for one, burns at
  // 07:48:20 and again at 08:50:00. Boards from 40 on start after the period's end.
  EXPECT_GT(cut["all"]["retries"].get<int>(), 0);
  EXPECT_LT(cut["all"]["boards"], utc["all"]["boards"]);
  EXPECT_LT(local["all"]["attempts"], utc["all"]["attempts"]);
  EXPECT_EQ(local["period"]["since"], "2026-12-17T14:00:00+05:30");

  Qxprog csv(folder, {"report", "--csv", "--tz", "UTC", "--records-db", db.Url()}, "csv");
  ASSERT_EQ(csv.Wait(), 0) << csv.Err();
  // The line break before "all" ties the match to the start of a row, and the comma after the
  // count keeps 72 from matching 720.
  EXPECT_NE(csv.Out().find("\r\nall,,," + std::to_string(expected.all.attempts) + ","), std::string::npos)
      << csv.Out();
  EXPECT_NE(csv.Out().find("\r\nfailure,refused,,,,"), std::string::npos) << csv.Out();

  Qxprog badZone(folder, {"report", "--tz", "../etc/passwd", "--records", "a.jsonl"}, "bad-zone");
  // A bad argument ends with 2, while the page that can't be written below ends with 1.
  EXPECT_EQ(badZone.Wait(), 2);
  EXPECT_NE(badZone.Err().find("unknown time zone"), std::string::npos) << badZone.Err();

  Qxprog badPage(folder, {"report", "--records", "a.jsonl", "--html", "no-folder/report.html"}, "bad-page");
  EXPECT_EQ(badPage.Wait(), 1);
  EXPECT_NE(badPage.Err().find("cannot write no-folder/report.html"), std::string::npos) << badPage.Err();
}

// The night a clock turns back, 02:30 comes twice: one local hour of two burns
// in both paths, though the database cuts hours before it names them.
TEST(LineReportTest, HourTheClockRepeatsIsOneHour) {
  ScratchDatabase db("qx_line_dst");
  const std::string folder = test::WorkFolder("line-dst");
  {
    std::ofstream journal(folder + "/dst.jsonl");
    // Berlin leaves summer time at 01:00 UTC that night, so 00:30 UTC is 02:30 at +02:00 and 01:30
    // UTC is 02:30 at +01:00. Each time also serves as the serial, which makes them two boards and
    // not a retry.
    for (const char* time : {"2026-10-25T00:30:00Z", "2026-10-25T01:30:00Z"})
      journal << nlohmann::json{{"time", time}, {"host", "st"}, {"serial", time}, {"result", "pass"}, {"seconds", 1}}
                     .dump()
              << "\n";
  }
  Qxprog push(folder, {"records", "push", "dst.jsonl", "--records-db", db.Url()}, "push");
  ASSERT_EQ(push.Wait(), 0) << push.Err();
  const Json fromJournal = RunReport(folder, {"--records", "dst.jsonl", "--tz", "Europe/Berlin"}, "journal");
  const Json fromDatabase = RunReport(folder, {"--records-db", db.Url(), "--tz", "Europe/Berlin"}, "database");
  EXPECT_EQ(WithoutSources(fromJournal), WithoutSources(fromDatabase));
  // Grouping by UTC hour alone would give two rows with the same name here.
  ASSERT_EQ(fromDatabase["hours"].size(), 1u) << fromDatabase["hours"];
  EXPECT_EQ(fromDatabase["hours"][0]["hour"], "2026-10-25 02:00");
  EXPECT_EQ(fromDatabase["hours"][0]["attempts"], 2);
  EXPECT_EQ(fromDatabase["all"]["hours"], 1);
}

// A board failed and then passed on a station of the first schema; a reports
// role was granted what the report read then.
TEST(LineReportTest, OlderDatabaseIsMigratedWithItsRecordsKeysFilled) {
  ScratchDatabase db("qx_line_migrate");
  PGconn* conn = PQconnectdb(db.Url().c_str());
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
  PQclear(PQexec(conn, "CREATE TABLE qx_schema (version integer NOT NULL)"));
  for (const char* schema : {kCreateSchemaV1, kCreateDatabaseId}) {
    PGresult* made = PQexec(conn, schema);
    ASSERT_EQ(PQresultStatus(made), PGRES_COMMAND_OK) << PQerrorMessage(conn);
    PQclear(made);
  }
  // Slot and job stand only in the JSON, not in columns, so the migration must take them from
  // there. The failed record has no failure kind, and the two attempts fall in different hours.
  PGresult* old = PQexec(conn,
                         "INSERT INTO qx_records (record_id, time, host, serial, passed, reason, seconds, record) "
                         "VALUES ('00000000-0000-4000-8000-000000000001', '2026-12-17T08:00:00Z', 'old', 'X1', false, "
                         "'FW Write Aborted!', 2, '{\"time\":\"2026-12-17T08:00:00Z\",\"host\":\"old\","
                         "\"serial\":\"X1\",\"result\":\"fail\",\"reason\":\"FW Write Aborted!\",\"seconds\":2,"
                         "\"location\":\"Port_#0004.Hub_#0002\",\"job_name\":\"old.qxjob\"}'), "
                         "('00000000-0000-4000-8000-000000000002', '2026-12-17T09:10:00Z', 'old', 'X1', true, "
                         "'', 3, '{\"time\":\"2026-12-17T09:10:00Z\",\"host\":\"old\",\"serial\":\"X1\","
                         "\"result\":\"pass\",\"seconds\":3,\"location\":\"Port_#0004.Hub_#0002\","
                         "\"job_name\":\"old.qxjob\"}')");
  ASSERT_EQ(PQresultStatus(old), PGRES_COMMAND_OK) << PQerrorMessage(conn);
  PQclear(old);
  // Roles belong to the whole server and outlive a scratch database, so one left by an earlier run
  // is dropped first.
  PGresult* reader = PQexec(conn,
                            "DROP ROLE IF EXISTS qx_old_reports; CREATE ROLE qx_old_reports NOLOGIN;"
                            "GRANT SELECT ON qx_schema, qx_database, qx_records TO qx_old_reports");
  ASSERT_EQ(PQresultStatus(reader), PGRES_COMMAND_OK) << PQerrorMessage(conn);
  PQclear(reader);
  PQfinish(conn);

  const std::string folder = test::WorkFolder("line-migrate");
  // This first report over the old tables also brings them to the current schema; the queries
  // below look at what it left.
  const Json report = RunReport(folder, {"--records-db", db.Url(), "--tz", "UTC"}, "migrated");
  EXPECT_EQ(db.Query("SELECT max(version) FROM qx_schema"), std::to_string(kRecordsSchemaVersion));
  // Joining with a null gives null in SQL, so one key left unfilled would spoil the whole text.
  EXPECT_EQ(db.Query("SELECT slot || ' ' || job || ' ' || kind || ' ' || board FROM qx_records WHERE NOT passed"),
            "Port_#0004.Hub_#0002 old.qxjob unknown s:X1");
  EXPECT_EQ(report["failures"], Json::parse(R"([{"kind":"unknown","count":1}])"));
  EXPECT_EQ(report["slots"][0]["slot"], "Port_#0004.Hub_#0002");
  for (const auto& [figure, value] :
       std::map<std::string, int>{{"attempts", 2}, {"boards", 1}, {"first_pass", 0}, {"final_passed", 1},
                                  {"retries", 1}, {"hours", 2}})
    EXPECT_EQ(report["all"][figure], value) << figure;
  // The 09:00 hour holds only the retry, and the board was counted at 08:00.
  EXPECT_EQ(report["hours"][1]["boards"], 0);

  // Runs after the migration, with the role set through the connection's options because it can't
  // log in. Its grants were made on the old tables, and they must still be enough for the same
  // report.
  const Json asReader = RunReport(
      folder, {"--records-db", db.Url() + " options='-c role=qx_old_reports'", "--tz", "UTC"}, "old-reports-role");
  EXPECT_EQ(WithoutSources(asReader), WithoutSources(report));
}

// The values go into the SQL without escaping, so they must hold no single quote. The serial is
// fixed, which makes every record built here an attempt of the same board.
std::string RecordInsert(const std::string& id, const std::string& time, const std::string& host, bool passed) {
  const std::string record = nlohmann::json{{"time", time}, {"host", host}, {"serial", "C1"},
                                            {"result", passed ? "pass" : "fail"}, {"seconds", 1}}
                                 .dump();
  return "INSERT INTO qx_records (record_id, time, host, serial, passed, seconds, record) VALUES ('" + id + "', '" +
         time + "', '" + host + "', 'C1', " + (passed ? "true" : "false") + ", 1, '" + record + "')";
}

// Two stations store records of one board at once: the second waits for the
// first's board, and must still find the first's record once it may go on.
TEST(LineReportTest, ABoardStoredByTwoStationsAtOnceIsOneBoard) {
  ScratchDatabase db("qx_line_race");
  const std::string folder = test::WorkFolder("line-race");
  // Run on the empty database for its schema, which the direct inserts below need.
  RunReport(folder, {"--records-db", db.Url()}, "schema");
  PGconn* first = PQconnectdb(db.Url().c_str());
  PGconn* second = PQconnectdb(db.Url().c_str());
  ASSERT_EQ(PQstatus(first), CONNECTION_OK) << PQerrorMessage(first);
  ASSERT_EQ(PQstatus(second), CONNECTION_OK) << PQerrorMessage(second);
  // Only for statements that return no rows; a SELECT would give another status and fail the
  // check.
  const auto run = [](PGconn* conn, const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << sql << ": " << PQerrorMessage(conn);
    PQclear(result);
  };
  // The open transaction keeps the first record uncommitted, and its locks held, until the COMMIT
  // below.
  run(first, "BEGIN");
  run(first, RecordInsert("00000000-0000-4000-8000-0000000000c1", "2026-12-17T08:00:00Z", "st-a", false));
  // Sent without waiting for the answer. PQexec would block this thread, which is the one that
  // must commit the first transaction, and the test would hang.
  ASSERT_EQ(PQsendQuery(second, RecordInsert("00000000-0000-4000-8000-0000000000c2", "2026-12-17T08:05:00Z",
                                             "st-b", true)
                                    .c_str()),
            1);
  const std::string waiting = "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND pid = " +
                              std::to_string(PQbackendPID(second));
  // Waits up to about ten seconds for the server to show the second connection waiting on a lock.
  for (int i = 0; i < 1000 && db.Query(waiting) != "1"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop also ends when its time is up; without this check the inserts might simply have run
  // one after the other.
  EXPECT_EQ(db.Query(waiting), "1");
  run(first, "COMMIT");
  // Blocks until the second insert is through, and reads to the null that ends a sent query's
  // results.
  while (PGresult* result = PQgetResult(second)) {
    EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(second);
    PQclear(result);
  }
  PQfinish(first);
  PQfinish(second);

  const Json report = RunReport(folder, {"--records-db", db.Url(), "--tz", "UTC"}, "raced");
  // Had the second insert missed the first's record, there would be two boards and no retry.
  for (const auto& [figure, value] : std::map<std::string, int>{
           {"attempts", 2}, {"boards", 1}, {"first_pass", 0}, {"final_passed", 1}, {"retries", 1}})
    EXPECT_EQ(report["all"][figure], value) << figure;
  // The second station's only record is the retry, so the board counts for the first station.
  EXPECT_EQ(report["stations"][1]["boards"], 0) << report["stations"];
}

}  // namespace
}  // namespace qx
