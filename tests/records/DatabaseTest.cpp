// The records database on a real server: stations that burn while it is
// away, a forwarder killed at its worst moment, many stations at once, a
// journal pushed by hand, start-time refusals and passwords (the report: ReportTest).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "production/RecordLog.h"
#include "records/RecordForwarder.h"
#include "records/RecordsSchema.h"
#include "support/PgTestSupport.h"

namespace qx {
namespace {

using namespace std::chrono_literals;
using test::Qxprog;
using test::ScratchDatabase;

std::size_t LineCount(const std::string& path) {
  std::ifstream in(path);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::vector<std::string> StationBoards(int boards, int apartMs, const std::string& tag) {
  std::vector<std::string> args;
  for (int i = 0; i < boards; ++i) {
    args.push_back("--emulate");
    args.push_back("pid=2404,bcd=011f,serial=" + tag + std::to_string(i) + ",arrive=" + std::to_string(i * apartMs));
  }
  return args;
}

std::string Password() {
  const std::string line = test::Trim(test::ReadAll(std::string(QX_PG_STATE) + "/pgpass"));
  return line.substr(line.rfind(':') + 1);
}

TEST(RecordsDatabaseTest, StationBurnsOnWhileTheDatabaseIsAwayAndStoresEveryRecordOnce) {
  ScratchDatabase db("qx_away");
  const std::string folder = test::WorkFolder("away");
  test::WriteFirmware(folder + "/fw.bin", 4096);
  const std::string journal = folder + "/j.jsonl";
  auto args = StationBoards(8, 400, "AWAY");
  for (const char* a : {"station", "fw.bin", "--records", "j.jsonl", "--json"}) args.push_back(a);
  args.push_back("--records-db");
  args.push_back(db.Url());
  Qxprog station(folder, args);
  ASSERT_TRUE(WaitFor([&] { return LineCount(journal) >= 2; }, 60s));
  test::ServerControl("stop");
  const bool burntWhileAway = WaitFor([&] { return LineCount(journal) >= 5; }, 60s);
  test::ServerControl("start");
  ASSERT_TRUE(burntWhileAway);
  EXPECT_TRUE(WaitFor([&] { return station.Out().find(R"("state":"caught_up","pending":0)") != std::string::npos; },
                      90s));
  station.Signal(SIGTERM);
  EXPECT_EQ(station.Wait(120s), 0) << station.Err();
  EXPECT_EQ(LineCount(journal), 8u);
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records"), "8");
  EXPECT_EQ(db.Query("SELECT count(DISTINCT record_id) FROM qx_records"), "8");
  EXPECT_EQ(db.Query("SELECT count(DISTINCT serial) FROM qx_records"), "8");
  const std::string out = station.Out();
  EXPECT_NE(out.find(R"("event":"records_db","state":"unreachable")"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("event":"records_db","state":"caught_up","pending":0)"), std::string::npos) << out;
}

TEST(RecordsDatabaseTest, ForwarderKilledAfterCommitStoresNothingTwice) {
  ScratchDatabase db("qx_killed");
  const std::string folder = test::WorkFolder("killed");
  const std::string journal = folder + "/j.jsonl";
  {
    RecordLog log;
    std::string error;
    ASSERT_TRUE(log.Open(journal, error)) << error;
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
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    settings.afterCommit = [] { raise(SIGKILL); };
    RecordForwarder forwarder(settings, nullptr, nullptr);
    forwarder.Start(nullptr, DbState::Unreachable);
    std::this_thread::sleep_for(60s);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records"), "1000");
  EXPECT_FALSE(std::filesystem::exists(CursorPathFor(journal)));

  RecordForwarder forwarder(settings, nullptr, nullptr);
  forwarder.Start(nullptr, DbState::Unreachable);
  EXPECT_TRUE(WaitFor([&] { return db.Query("SELECT count(*) FROM qx_records") == "2500"; }, 60s));
  EXPECT_TRUE(WaitFor([&] { return forwarder.Status().pending == 0; }, 30s));
  forwarder.Stop(5s);
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records"), "2500");
  EXPECT_EQ(LoadCursor(CursorPathFor(journal), RecordsDbLabel(db.Url())).position.offset,
            std::filesystem::file_size(journal));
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
    log.SetAppendedHook([&forwarder] { forwarder.Wake(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100 * round));
    BoardRecord record;
    record.time = "2026-12-17T08:00:00Z";
    ASSERT_TRUE(log.Append(record, error)) << error;
    forwarder.Stop(10s);
    log.SetAppendedHook(nullptr);
    EXPECT_EQ(forwarder.Status().pending, 0u) << "round " << round;
    EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records"), std::to_string(round));
  }
}

TEST(RecordsDatabaseTest, FourStationsAtOnceLoseNothing) {
  ScratchDatabase db("qx_four");
  const std::string folder = test::WorkFolder("four");
  test::WriteFirmware(folder + "/fw.bin", 2048);
  std::vector<std::unique_ptr<Qxprog>> stations;
  for (int s = 0; s < 4; ++s) {
    auto args = StationBoards(5, 150, "S" + std::to_string(s) + "B");
    for (const std::string& a : {std::string("station"), std::string("fw.bin"), std::string("--count"),
                                std::string("5"), std::string("--records"), "j" + std::to_string(s) + ".jsonl",
                                std::string("--records-db"), db.Url()})
      args.push_back(a);
    stations.push_back(std::make_unique<Qxprog>(folder, args, "station" + std::to_string(s)));
  }
  for (auto& station : stations) EXPECT_EQ(station->Wait(120s), 0) << station->Err();
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records"), "20");
  EXPECT_EQ(db.Query("SELECT count(DISTINCT serial) FROM qx_records"), "20");
  EXPECT_EQ(db.Query("SELECT max(version) FROM qx_schema"), std::to_string(kRecordsSchemaVersion));
}

TEST(RecordsDatabaseTest, PushNamesALineThatIsNoRecordAndForwardsTheRest) {
  ScratchDatabase db("qx_push");
  const std::string folder = test::WorkFolder("push");
  std::ofstream(folder + "/old.jsonl")
      << R"({"time":"2026-12-17T08:00:00Z","host":"old","serial":"P1","result":"pass","seconds":1.0})" << "\n"
      << R"({"time":"2026-12-17T08:01:00Z","host":"old","serial":"P2","resu)" << "\n"
      << R"({"time":"2026-12-17T08:02:00Z","host":"old","serial":"P3","result":"fail","reason":"x","seconds":2})"
      << "\n";
  Qxprog first(folder, {"records", "push", "old.jsonl", "--records-db", db.Url()});
  EXPECT_EQ(first.Wait(), 1);
  EXPECT_NE(first.Err().find("old.jsonl:2: not a record"), std::string::npos) << first.Err();
  EXPECT_NE(first.Out().find("2 records read, 2 new, 0 already stored"), std::string::npos) << first.Out();
  Qxprog again(folder, {"records", "push", "old.jsonl", "--records-db", db.Url()}, "again");
  again.Wait();
  EXPECT_NE(again.Out().find("2 records read, 0 new, 2 already stored"), std::string::npos) << again.Out();
  EXPECT_EQ(db.Query("SELECT string_agg(serial, ',' ORDER BY serial) FROM qx_records"), "P1,P3");
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records WHERE passed AND time = '2026-12-17T08:00:00Z'"), "1");
}

TEST(RecordsDatabaseTest, BadUrlOrRefusalEndsTheRunBeforeAnyBoard) {
  ScratchDatabase db("qx_refused");
  const std::string folder = test::WorkFolder("refused");
  test::WriteFirmware(folder + "/fw.bin", 1024);
  const std::string cluster = test::Trim(test::ReadAll(std::string(QX_PG_STATE) + "/cluster"));
  const std::string secret = "Pw" + Password().substr(0, 6) + "x9";  // never the right one
  const std::string urls[] = {
      "postgresql://qxtest:" + secret + "@/qx_refused?host=" + cluster + "&no_such_option=1",
      "password='" + secret + " host=" + cluster,
      "host=" + cluster + " user=qxtest dbname=qx_refused password=" + secret,
      "postgresql://qxtest:" + secret + "@/qx_refused?host=" + cluster,
      "host=" + cluster + " user=qxtest dbname=no_such_db passfile=" + QX_PG_STATE + "/pgpass",
  };
  for (std::size_t i = 0; i < std::size(urls); ++i) {
    const std::string tag = "run" + std::to_string(i);
    Qxprog run(folder, {"--emulate", "pid=2404,bcd=011f", "--trace", tag + ".trace", "burn", "fw.bin", "--all",
                        "--records", tag + ".jsonl", "--records-db", urls[i]},
               tag);
    EXPECT_EQ(run.Wait(), 1) << urls[i];
    EXPECT_NE(run.Err().find("qxprog: "), std::string::npos) << run.Err();
    EXPECT_EQ((run.Out() + run.Err()).find(secret), std::string::npos) << run.Out() << run.Err();
    EXPECT_EQ(LineCount(folder + "/" + tag + ".jsonl"), 0u) << urls[i];
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename().string().find(tag + ".trace"), std::string::npos) << urls[i];
  }
  // A server that does not answer is no reason to stop: the journal keeps the record.
  Qxprog away(folder, {"--emulate", "pid=2404,bcd=011f", "burn", "fw.bin", "--all", "--records", "away.jsonl",
                       "--records-db", "host=" + folder + "/nowhere user=qxtest dbname=x"},
              "away");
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
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records"), "1");
  for (const std::string& text : {run.Out(), run.Err(), test::ReadAll(folder + "/j.jsonl"),
                                  test::ReadAll(folder + "/j.jsonl.cursor"),
                                  db.Query("SELECT string_agg(record::text, '') FROM qx_records")})
    EXPECT_EQ(text.find(password), std::string::npos) << text;
}

}  // namespace
}  // namespace qx
