// Stations keep their rows in the records database and `qxprog line` shows
// them: two stations with their states, a station whose heartbeat stopped
// shown as silent, and a board's end reaching a follower by notification.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "production/StationReporter.h"
#include "support/PgTestSupport.h"

namespace qx {
namespace {

using namespace std::chrono_literals;
using test::Qxprog;
using test::ScratchDatabase;
using Json = nlohmann::json;

// Counts a last line without its line end too, and gives 0 for a file that does not exist yet, so
// it can be polled while a station is still starting.
std::size_t LineCount(const std::string& path) {
  std::ifstream in(path);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

// `done` is asked before the clock is looked at, so it runs at least once. The limit is checked
// between calls, and a slow `done` can overrun it by its own length.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit, std::chrono::milliseconds poll = 50ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

// Gives each board a serial made of the station's name and its index: "alpha" with {0, 5000}
// emulates alpha0 arriving at 0 and alpha1 at 5000. The journal is named after the station too,
// and the tests below rely on both names.
std::vector<std::string> StationArgs(const std::string& name, const std::vector<int>& arrivals, const std::string& url) {
  std::vector<std::string> args;
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    args.push_back("--emulate");
    args.push_back("pid=2404,bcd=011f,serial=" + name + std::to_string(i) + ",arrive=" + std::to_string(arrivals[i]));
  }
  args.insert(args.end(), {"station", "fw.bin", "--records", name + ".jsonl", "--name", name, "--records-db", url});
  return args;
}

// The stations of one `line --json` snapshot, by name.
std::map<std::string, Json> Snapshot(const std::string& folder, const std::string& url, const std::string& silentAfter) {
  Qxprog line(folder, {"line", "--json", "--records-db", url, "--silent-after", silentAfter}, "snapshot");
  EXPECT_EQ(line.Wait(), 0) << line.Err();
  std::map<std::string, Json> stations;
  // Parsing without exceptions gives a discarded value for bad output, which is not an object, so
  // the caller gets an empty map and can poll again.
  const Json json = Json::parse(line.Out(), nullptr, false);
  if (json.is_object())
    for (const auto& station : json["stations"]) stations[station["station"]] = station;
  return stations;
}

// Two real station processes share one database. Snapshots check their rows, a follower checks how
// soon a change arrives, and signals end the stations in two ways: beta is killed without a word,
// alpha is asked to stop.
TEST(LineViewTest, ShowsEachStationItsSilenceAndABoardsEndWithinASecond) {
  // Declared before the processes, so it is destroyed after them.
  ScratchDatabase db("qx_line_view");
  const std::string folder = test::WorkFolder("line-view");
  test::WriteFirmware(folder + "/fw.bin", 4096);
  Qxprog alpha(folder, StationArgs("alpha", {0, 5000}, db.Url()), "alpha");
  Qxprog beta(folder, StationArgs("beta", {0}, db.Url()), "beta");

  std::map<std::string, Json> stations;
  ASSERT_TRUE(WaitFor(
      [&] {
        stations = Snapshot(folder, db.Url(), "30");
        // The size goes first because operator[] would add an empty entry for a missing station.
        // The condition also has to catch alpha between its two boards: once it has passed 2, this
        // can no longer become true.
        return stations.size() == 2 && stations["beta"]["passed"] == 1 && stations["alpha"]["passed"] == 1;
      },
      60s, 200ms))
      << alpha.Err() << beta.Err();
  EXPECT_EQ(stations["beta"]["state"], "waiting");
  EXPECT_EQ(stations["beta"]["silent"], false);
  EXPECT_EQ(stations["alpha"]["host"], stations["beta"]["host"]);

  Qxprog follow(folder, {"line", "--json", "--follow", "--records-db", db.Url()}, "follow");
  // The follower must have its first picture before alpha's second board ends, or the time
  // measured below would include its start.
  ASSERT_TRUE(WaitFor([&] { return follow.Out().find("\"event\":\"line\"") != std::string::npos; }, 30s));
  beta.Signal(SIGKILL);  // its heartbeat stops with it; its row stays as it was

  // The second journal line stands for the board's end. The poll is short because its delay goes
  // into the time measured next.
  ASSERT_TRUE(WaitFor([&] { return LineCount(folder + "/alpha.jsonl") >= 2; }, 60s, 5ms)) << alpha.Err();
  const auto boardEnded = std::chrono::steady_clock::now();
  // Reads the follower's whole output again on each poll. A last line still being written does not
  // parse and is passed over until it is complete.
  const auto seen = [&] {
    std::istringstream lines(follow.Out());
    for (std::string line; std::getline(lines, line);) {
      const Json event = Json::parse(line, nullptr, false);
      if (event.is_object() && event["event"] == "station" && event["station"]["station"] == "alpha" &&
          event["station"]["passed"] == 2)
        return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitFor(seen, 10s, 5ms)) << follow.Out();
  // The wait above allows 10 seconds so that a late event fails here, as too slow, and not as
  // missing.
  EXPECT_LT(std::chrono::steady_clock::now() - boardEnded, 1s);

  // A limit of 2 seconds separates the two: beta's last heartbeat is from before it was killed,
  // while alpha is still running.
  stations = Snapshot(folder, db.Url(), "2");
  EXPECT_EQ(stations["beta"]["silent"], true) << stations["beta"];
  EXPECT_EQ(stations["alpha"]["silent"], false) << stations["alpha"];

  alpha.Signal(SIGTERM);
  // SIGTERM is a normal end: exit code 0, and the row keeps its count of boards with the state
  // "stopped".
  EXPECT_EQ(alpha.Wait(60s), 0) << alpha.Err();
  stations = Snapshot(folder, db.Url(), "30");
  EXPECT_EQ(stations["alpha"]["state"], "stopped");
  EXPECT_EQ(stations["alpha"]["passed"], 2);
  // A station that stopped said its last word: however old its heartbeat, it is not silent.
  stations = Snapshot(folder, db.Url(), "0.001");
  EXPECT_EQ(stations["alpha"]["silent"], false) << stations["alpha"];
  // Two stations on one host: their records name each its own, in the journal and the database.
  std::ifstream betaJournal(folder + "/beta.jsonl");
  std::string betaRecord;
  std::getline(betaJournal, betaRecord);
  EXPECT_EQ(Json::parse(betaRecord, nullptr, false)["station"], "beta") << betaRecord;
  // The serials alpha0 and alpha1 pick alpha's two records; had a record named the other station,
  // the joined text would show it.
  EXPECT_EQ(db.Query("SELECT string_agg(record->>'station', ',') FROM qx_records WHERE serial LIKE 'alpha%'"),
            "alpha,alpha");
}

// A stop asked shows in the row at once, the boards it lets finish still counted.
TEST(LineViewTest, StoppingShowsWhileTheBoardsFinish) {
  // Drives a StationReporter directly, with no station process, so each step can be held until its
  // row is seen.
  ScratchDatabase db("qx_line_stopping");
  IProductionEvents frontEnd;
  StationState initial;
  initial.host = "h";
  initial.station = "s";
  StationReporter reporter({db.Url()}, initial, frontEnd);
  const BoardIdentity board{"path", "Port1", "SN1", "Port_#0001.Hub_#0001"};
  // The row as one text, state, boards burning and boards passed: "burning 1 0" is one board in
  // work and none passed.
  const auto row = [&] { return db.Query("SELECT state || ' ' || burning || ' ' || passed FROM qx_stations"); };
  reporter.SetState("waiting");
  // The table has to exist before row() can query it. to_regclass gives NULL for an unknown table
  // where a plain SELECT would fail.
  ASSERT_TRUE(WaitFor([&] { return db.Query("SELECT to_regclass('qx_stations') IS NOT NULL") == "t"; }, 10s));
  reporter.BoardStarted(board);
  ASSERT_TRUE(WaitFor([&] { return row() == "burning 1 0"; }, 10s)) << row();
  reporter.SetState("stopping");
  // The state changes while the board still counts as burning.
  ASSERT_TRUE(WaitFor([&] { return row() == "stopping 1 0"; }, 10s)) << row();
  BoardRecord record;
  record.passed = true;
  reporter.BoardFinished(board, record);
  // The finished board moves from burning to passed, and the state stays "stopping"; it must not
  // fall back to "waiting" when the last board ends.
  ASSERT_TRUE(WaitFor([&] { return row() == "stopping 0 1"; }, 10s)) << row();
  reporter.Finish("stopped");
  // Checked without waiting: the last row has to be in the database by the time Finish returns.
  EXPECT_EQ(row(), "stopped 0 1");
}

// A station that cannot start says "refused" in its row and ends: a job
// whose firmware changed names its job; one whose file does not load, none.
TEST(LineViewTest, ARefusedStationSaysSoInItsRow) {
  ScratchDatabase db("qx_line_refused");
  const std::string folder = test::WorkFolder("line-refused");
  test::WriteFirmware(folder + "/fw.bin", 4096);
  Qxprog create(folder, {"job", "create", "tv.qxjob", "--firmware", "fw.bin", "--no-version-marker", "--name", "tv-main"}, "create");
  ASSERT_EQ(create.Wait(), 0) << create.Err();
  // The job was made from a file of 4096 bytes; another size under the same name makes it a
  // changed firmware.
  test::WriteFirmware(folder + "/fw.bin", 8192);
  std::ofstream(folder + "/broken.qxjob") << "{ not a job";
  const struct {
    const char* job;
    const char* station;
    const char* jobName;
  } cases[] = {{"tv.qxjob", "changed", "tv-main"}, {"broken.qxjob", "broken", ""}};
  // Each case has its own station name, so the row of the first cannot answer for the second.
  for (const auto& c : cases) {
    Qxprog station(folder,
                   {"--emulate", "pid=2404,bcd=011f", "station", "--job", c.job, "--name", c.station, "--records-db",
                    db.Url()},
                   c.station);
    EXPECT_EQ(station.Wait(), 1) << station.Err();
    auto stations = Snapshot(folder, db.Url(), "30");
    EXPECT_EQ(stations[c.station]["state"], "refused") << c.station;
    EXPECT_EQ(stations[c.station]["job_name"], c.jobName) << c.station;
  }
}

// `text` with every `word` standing alone (not inside a name such as qx_stations) replaced.
std::string ReplaceWord(const std::string& text, const std::string& word, const std::string& by) {
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // hold.
  const auto inName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::string out;
  std::size_t at = 0;
  // Searches for "station" in "qx_stations TO station": the first hit follows an underscore and is
  // copied as it is, the second stands alone and is replaced. The search goes on after each hit,
  // so inserted text is not searched again. `word` must not be empty, or the search would not move
  // on.
  for (std::size_t found; (found = text.find(word, at)) != std::string::npos; at = found + word.size()) {
    const bool alone = (found == 0 || !inName(text[found - 1])) &&
                       (found + word.size() == text.size() || !inName(text[found + word.size()]));
    out += text.substr(at, found - at) + (alone ? by : word);
  }
  return out + text.substr(at);
}

// The README's grants, run as written (their roles renamed, the database
// this test's): the station role's station shows in the line view that the
// reports role reads. One whose row is refused says so once.
TEST(LineViewTest, TheReadmeRolesShowAStationInTheLineView) {
  ScratchDatabase db("qx_line_roles");
  const std::string folder = test::WorkFolder("line-roles");
  test::WriteFirmware(folder + "/fw.bin", 4096);
  DbError error;
  ASSERT_TRUE(RecordsDb::Connect(db.Url(), 10s, error)) << error.message;  // the owner makes the schema
  const std::string readme = test::ReadAll((std::filesystem::path(QX_PG_SCRIPT).parent_path() / "../../README.md").string());
  const auto roles = readme.find("**Roles.**");
  ASSERT_NE(roles, std::string::npos);
  // 7 is the length of the fence, "```sql" and its line end, so the text starts at the first
  // statement and runs to the closing fence.
  const auto from = readme.find("```sql\n", roles) + 7;
  std::string grants = readme.substr(from, readme.find("```", from) - from);
  // Whole words alone are replaced, so the database and the roles change their names while tables
  // such as qx_stations keep theirs.
  grants = ReplaceWord(ReplaceWord(ReplaceWord(grants, "production", "qx_line_roles"), "station", "readme_station"),
                       "reports", "readme_reports");
  PGconn* admin = PQconnectdb(db.Url().c_str());
  // Roles belong to the whole server, not to one database, so those left by an earlier run are
  // dropped first. readme_nobody may write records but has no right on qx_stations, the case of a
  // refused row.
  const std::string sql = "DROP ROLE IF EXISTS readme_station, readme_reports, readme_nobody;" + grants +
                          "CREATE ROLE readme_nobody LOGIN; GRANT SELECT, INSERT ON qx_records TO readme_nobody;"
                          "GRANT SELECT ON qx_schema, qx_database TO readme_nobody;";
  // PQexec runs the statements as one transaction and returns the last result or the first error,
  // so one status check covers them all.
  PGresult* result = PQexec(admin, sql.c_str());
  EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(admin) << grants;
  PQclear(result);
  PQfinish(admin);
  // Logs in as the test's user but switches to the role as the session starts, so the role's
  // rights are the ones that apply.
  const auto as = [&](const std::string& role) { return db.Url() + " options='-c role=" + role + "'"; };

  for (const std::string name : {"readme_station", "readme_nobody"}) {
    Qxprog station(folder,
                   {"--emulate", "pid=2404,bcd=011f,serial=" + name, "--emulate",
                    "pid=2404,bcd=011f,serial=" + name + "2,arrive=500", "station", "fw.bin", "--records",
                    name + ".jsonl", "--name", name, "--count", "2", "--records-db", as(name)},
                   name);
    // A refused row does not stop the work: both stations burn their two boards and exit with 0.
    EXPECT_EQ(station.Wait(60s), 0) << station.Err();
    const std::string said = station.Out() + station.Err();
    const std::string refused = "the line view will not show this station";
    const auto first = said.find(refused);
    if (name == "readme_station") {
      EXPECT_EQ(first, std::string::npos) << said;
    } else {
      ASSERT_NE(first, std::string::npos) << said;
      EXPECT_NE(said.find("permission denied for table qx_stations"), std::string::npos) << said;
      // Searching on from just after the first hit finds a second one, if the message were
      // repeated for a later change.
      EXPECT_EQ(said.find(refused, first + 1), std::string::npos) << said;  // once
    }
  }
  auto stations = Snapshot(folder, as("readme_reports"), "30");
  EXPECT_EQ(stations.size(), 1u);
  EXPECT_EQ(stations["readme_station"]["state"], "stopped");
  EXPECT_EQ(stations["readme_station"]["passed"], 2);
  // Two stations with two boards each: the records of the one without a row arrived as well.
  EXPECT_EQ(db.Query("SELECT count(*) FROM qx_records"), "4");
  Qxprog report(folder, {"report", "--records-db", as("readme_reports"), "--json"}, "report");
  EXPECT_EQ(report.Wait(), 0) << report.Err();
}

// The terminal view names a failure and its action in the operator's words,
// one it does not know as it came, and a name's control characters escaped;
// the JSON keeps the record's keys.
TEST(LineViewTest, TheTerminalSaysTheFailureInWordsAndTheJsonKeepsItsKey) {
  ScratchDatabase db("qx_line_words");
  DbError error;
  auto writer = RecordsDb::Connect(db.Url(), 10s, error);
  ASSERT_TRUE(writer) << error.message;
  StationState known;
  known.host = "h";
  known.station = "alpha";
  known.state = "waiting";
  known.failed = 1;
  known.lastFailure = "vanished";
  known.lastAction = "reseat_retry";
  StationState older = known;
  // Copied from `known` before the changes, so the rows differ just in what is under test: a
  // failure text with no translation, and no action.
  older.station = "beta";
  older.lastFailure = "FW Write Aborted!";
  older.lastAction = "";
  ASSERT_TRUE(WriteStationState(*writer, known, error)) << error.message;
  ASSERT_TRUE(WriteStationState(*writer, older, error)) << error.message;
  StationState hostile = known;  // a name that would retitle and clear the terminal
  hostile.station = "gamma\x1b]0;owned\x07\x1b[2J";
  hostile.jobName = "job\r";
  ASSERT_TRUE(WriteStationState(*writer, hostile, error)) << error.message;

  const std::string folder = test::WorkFolder("line-words");
  Qxprog view(folder, {"--lang", "en", "line", "--records-db", db.Url()}, "view");
  ASSERT_TRUE(WaitFor([&] { return view.Out().find("beta") != std::string::npos; }, 30s)) << view.Err();
  EXPECT_NE(view.Out().find("Board disconnected (Re-seat the board and burn it again)"), std::string::npos)
      << view.Out();
  // The line end right after the text shows that an empty action adds nothing, not even empty
  // brackets.
  EXPECT_NE(view.Out().find("FW Write Aborted!\n"), std::string::npos) << view.Out();
  EXPECT_EQ(view.Out().find("vanished"), std::string::npos) << view.Out();
  EXPECT_NE(view.Out().find("gamma\\x1b]0;o"), std::string::npos) << view.Out();
  EXPECT_NE(view.Out().find("job\\x0d"), std::string::npos) << view.Out();
  // Looks for the raw characters in the whole output, so the view may not print any of its own
  // here either.
  EXPECT_EQ(view.Out().find_first_of("\x1b\x07\r"), std::string::npos) << view.Out();
  EXPECT_EQ(Snapshot(folder, db.Url(), "30")["alpha"]["last_failure"], "vanished");
}

}  // namespace
}  // namespace qx
