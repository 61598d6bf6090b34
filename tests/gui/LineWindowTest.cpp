// The Line window against a real server: a tile per station as the stations
// wrote their rows, a change brought by its notification alone, a station
// whose heartbeat is old shown as silent, and where the window gets its
// database from.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <condition_variable>
#include <mutex>
#include <signal.h>

#include "Application.h"
#include "GuiTestSupport.h"
#include "LineTile.h"
#include "LineWindow.h"
#include "PagesJob.h"
#include "ProductionPage.h"
#include "Prompts.h"
#include "production/BoardRecord.h"
#include "production/FailureKind.h"
#include "support/PgTestSupport.h"

namespace {

using namespace std::chrono_literals;

// Host, job and times are the same for each station, so the tests tell them apart by name.
// Counters and last failure keep their defaults unless a test fills them in.
qx::StationState Station(const std::string& name, const std::string& state) {
  qx::StationState s;
  s.host = "line-3";
  s.station = name;
  s.jobName = "tv-main";
  s.jobVersion = "1.4";
  s.state = state;
  s.startedAt = s.changedAt = 1'800'000'000;
  return s;
}

// Each test gets a scratch database of its own and a connection that plays the part of the
// stations. The windows under test open their own connections from the same URL, so what they show
// has travelled through the server.
class LineWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // On failure Connect gives null and fills m_error. The fatal check then keeps the test body
    // from running, so tests may use m_writer without asking again.
    m_writer = qx::RecordsDb::Connect(m_scratch.Url(), 10s, m_error);
    ASSERT_TRUE(m_writer) << m_error.message;
  }
  // A fatal check returns from this helper and not from the test, which then fails later at a wait
  // for a row that never came.
  void Write(const qx::StationState& state) {
    ASSERT_TRUE(qx::WriteStationState(*m_writer, state, m_error)) << m_error.message;
  }

  // Declared before the writer and so destroyed after it: the connection is closed by the time the
  // database object goes.
  qx::test::ScratchDatabase m_scratch{"qx_gui_line"};
  std::unique_ptr<qx::RecordsDb> m_writer;
  qx::DbError m_error;
};

TEST_F(LineWindowTest, ShowsATilePerStationAndFollowsTheirNotifications) {
  auto alpha = Station("alpha", "burning");
  alpha.burning = 2;
  alpha.passed = 7;
  alpha.failed = 1;
  alpha.lastFailure = "vanished";
  alpha.lastAction = "reseat_retry";
  Write(alpha);
  Write(Station("beta", "refused"));

  // No tick within the test: what changes comes by notification.
  CLineWindow window(QString::fromStdString(m_scratch.Url()), nullptr, {10min, 30});
  window.show();
  // The rows were written before the window existed, so no notification announces them; the window
  // has to read them when it connects.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.TileCount() == 2; }, 20000)) << window.StatusText().toStdString();
  const CLineTile* tile = window.Tile("line-3", "alpha");
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->NameText(), "line-3 / alpha");
  EXPECT_EQ(tile->JobText(), "tv-main 1.4");
  EXPECT_EQ(tile->Kind(), "burning");
  EXPECT_EQ(tile->StateText(), "Burning 2");
  EXPECT_EQ(tile->CountsText(), "Passed 7   Failed 1");
  EXPECT_EQ(tile->FailureText().toStdString(), "Last failure: " + qx::FailureText("vanished"));
  // Together with the line above this shows that the code is put into words: were FailureText to
  // return "vanished" itself, the first check alone would still pass.
  EXPECT_NE(tile->FailureText(), "Last failure: vanished");
  EXPECT_EQ(tile->ActionText().toStdString(), qx::ActionText("reseat_retry"));
  EXPECT_TRUE(tile->HeartbeatText().startsWith("Heard ")) << tile->HeartbeatText().toStdString();
  EXPECT_EQ(window.Tile("line-3", "beta")->Kind(), "refused");
  // The status text may speak of the connection, but the password a database URL can carry must
  // not appear in it.
  EXPECT_FALSE(window.StatusText().contains("password"));

  auto gamma = Station("gamma", "waiting");
  Write(gamma);
  alpha.state = "stopping";
  alpha.burning = 0;
  alpha.passed = 9;
  Write(alpha);
  // The two writes are separate and either may be seen first, so the wait asks for both effects:
  // three tiles and alpha's new count. With a tick of 10 minutes and a limit of 10 seconds, the
  // tick cannot be what brings them.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window.TileCount() == 3 && window.Tile("line-3", "alpha")->CountsText().startsWith("Passed 9"); },
      10000));
  EXPECT_EQ(window.Tile("line-3", "alpha")->Kind(), "stopping");
  EXPECT_EQ(window.Tile("line-3", "gamma")->StateText(), "Waiting for boards");
}

TEST_F(LineWindowTest, AStationWhoseHeartbeatIsOldShowsSilentOnTheTickUnlessItStopped) {
  Write(Station("alpha", "waiting"));
  Write(Station("beta", "stopped"));
  Write(Station("gamma", "waiting"));
  // Dating the heartbeat back in the table makes alpha and beta five minutes old at once, without
  // waiting. Gamma is left fresh for comparison.
  m_scratch.Query("UPDATE qx_stations SET heartbeat = now() - interval '5 minutes' WHERE station <> 'gamma' "
                  "RETURNING station");
  CLineWindow window(QString::fromStdString(m_scratch.Url()), nullptr, {100ms, 30});
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.TileCount() == 3; }, 20000)) << window.StatusText().toStdString();
  const CLineTile* alpha = window.Tile("line-3", "alpha");
  // 300 seconds is beyond the threshold of 30, so alpha is silent. Its last state is still named
  // in the text, and beta, just as old, is judged by its "stopped" instead.
  EXPECT_EQ(alpha->Kind(), "silent");
  EXPECT_EQ(alpha->StateText(), "Silent (last: Waiting for boards)");
  EXPECT_EQ(alpha->HeartbeatText(), "Heard 5 min ago");
  EXPECT_EQ(window.Tile("line-3", "beta")->Kind(), "stopped");  // its last word, not a silence
  EXPECT_EQ(window.Tile("line-3", "gamma")->Kind(), "waiting");

  // A threshold below the fresh heartbeat's age: silent at the next tick, without a notification.
  CLineWindow strict(QString::fromStdString(m_scratch.Url()), nullptr, {100ms, 0.05});
  // Gamma writes nothing more, so its heartbeat passes 0.05 seconds almost at once and a following
  // tick must notice. Beta stays "stopped" even under this threshold.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return strict.TileCount() == 3 && strict.Tile("line-3", "gamma")->Kind() == "silent"; }, 20000));
  EXPECT_EQ(strict.Tile("line-3", "beta")->Kind(), "stopped");
}

// Burns wait at each protocol wait while the test holds the gate shut.
class Gate {
 public:
  // The flag changes under the mutex, so a burn between its test and its wait cannot miss it. The
  // lock is given up before notifying, and notify_all is used because several burns may be
  // waiting.
  void Set(bool open) {
    {
      std::lock_guard lock(m_mutex);
      m_open = open;
    }
    m_changed.notify_all();
  }
  void Pass() {
    std::unique_lock lock(m_mutex);
    // The predicate lets a burn through at once when the gate is already open and sends it back to
    // waiting after a spurious wake-up. Passing does not shut the gate; it stays open until
    // Set(false).
    m_changed.wait(lock, [this] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  // Shut from the start, so the first burn stops at its first wait.
  bool m_open = false;
};

// Puts the gate in front of the manual clock's waits. While the gate is open, burns behave as with
// a plain ManualClock.
class GatedClock : public qx::ManualClock {
 public:
  explicit GatedClock(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
  void Sleep(qx::WaitClock::duration duration) override {
    m_gate->Pass();
    ManualClock::Sleep(duration);
  }
  void SleepUntil(qx::WaitClock::time_point deadline) override {
    m_gate->Pass();
    ManualClock::SleepUntil(deadline);
  }
  // Goes through SleepUntil above, so a spinning wait meets the gate too, and meets it once.
  void SpinUntil(qx::WaitClock::time_point deadline) override { SleepUntil(deadline); }

 private:
  // Shared, because the page creates clocks through its factory and they must keep the gate alive
  // while a burn uses it.
  std::shared_ptr<Gate> m_gate;
};

// Opens the gate on the way out: a failed test must not leave burns waiting.
struct OpenedAtExit {
  ~OpenedAtExit() { gate->Set(true); }
  std::shared_ptr<Gate> gate;
};

// The production page's row, as the line view reads it; none while it has not written one.
std::optional<qx::StationState> PageRow(qx::RecordsDb& db, const std::string& station) {
  std::vector<qx::StationRow> rows;
  qx::DbError error;
  // A failed read and a missing row give the same answer, so a polling caller simply tries again.
  // The host is not compared; in the test's own database the station name is enough.
  if (!qx::ReadStations(db, rows, error)) return std::nullopt;
  for (const auto& row : rows)
    if (row.state.station == station) return row.state;
  return std::nullopt;
}

// State, burning, passed and failed in one string, such as "waiting 0 1 1". A wait thus compares
// the four values of a single read, not a mixture of several.
std::string Summary(const std::optional<qx::StationState>& s) {
  return s ? s->state + " " + std::to_string(s->burning) + " " + std::to_string(s->passed) + " " +
                 std::to_string(s->failed)
           : "(no row)";
}

// The desktop station keeps its row as a terminal one does: its name, job and
// state as it burns, stops and is refused, and the Line window shows it
// beside a `qxprog station`.
TEST_F(LineWindowTest, TheProductionPageReportsItsRowBesideATerminalStation) {
  const char* board = "pid=2404,bcd=011f,version=0102030405";
  const std::string folder = qx::test::WorkFolder("desktop-station");
  const QString firmware = QString::fromStdString(folder + "/firmware.hex");
  // A copy, because the end of this test appends to the file and the example must stay as it is.
  ASSERT_TRUE(QFile::copy(guitest::Example("firmware.hex"), firmware));
  QString error;
  auto job = JobFromPages({firmware, {}, {}}, false, QString::fromStdString(folder), error);
  ASSERT_TRUE(job) << error.toStdString();
  job->name = "tv-main";
  job->version = "1.4";
  job->records = "records.jsonl";
  job->database = m_scratch.Url();
  const std::string jobPath = folder + "/tv-main.qxjob";
  std::string saveError;
  ASSERT_TRUE(qx::SaveJobFile(*job, jobPath, saveError)) << saveError;

  guitest::Rig rig({board});
  const auto gate = std::make_shared<Gate>();
  // Declared after the rig and so destroyed before it: on an early exit the gate opens first, and
  // burns can finish while the window is taken down.
  const OpenedAtExit opener{gate};
  CProductionPage* page = rig.dlg->ProductionPage();
  // Set before Start, so that the first burn already gets a gated clock.
  page->SetClockFactory([gate] { return std::make_unique<GatedClock>(gate); });
  ASSERT_TRUE(page->OpenJob(QString::fromStdString(jobPath), false));
  rig.Find<QLineEdit>("stationNameEdit")->setText("bench-7");
  rig.dlg->SelectTab(2);
  page->Start();
  const auto row = [&] { return PageRow(*m_writer, "bench-7"); };
  // The shut gate holds the burn, so "burning 1 0 0" lasts until the poll sees it; with an open
  // gate it could be over between two reads.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Summary(row()) == "burning 1 0 0"; }, 20000))
      << Summary(row()) << rig.prompts.boxes.join("; ").toStdString();
  const auto burning = row();
  EXPECT_EQ(burning->host, qx::HostName());
  EXPECT_EQ(burning->jobName, "tv-main");
  EXPECT_EQ(burning->jobVersion, "1.4");
  // A SHA-256 is 32 bytes, written as 64 hexadecimal digits.
  EXPECT_EQ(burning->jobSha256.size(), 64u);

  gate->Set(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Summary(row()) == "waiting 0 1 0"; }, 20000)) << Summary(row());
  // This board stalls, so the failed count goes from 0 to 1 while the passed count stays at 1. The
  // gate is still open and nothing holds the burn.
  rig.backend->AddBoard(qx::test::Board(std::string(board) + ",stall=DATA_BYTE"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Summary(row()) == "waiting 0 1 1"; }, 20000)) << Summary(row());
  EXPECT_EQ(row()->lastFailure, "refused");
  EXPECT_EQ(row()->lastAction, "set_aside");

  qx::test::WriteFirmware(folder + "/fw.bin", 4096);
  // A process of its own with its own emulated board, writing to the same database. It runs on
  // this machine, so both stations share the host name and differ by station name.
  qx::test::Qxprog terminal(folder, {"--emulate", "pid=2404,bcd=011f,serial=T0", "station", "fw.bin", "--records",
                                     "term.jsonl", "--name", "term-1", "--records-db", m_scratch.Url()},
                            "term");
  CLineWindow window(QString::fromStdString(m_scratch.Url()), nullptr, {100ms, 30});
  const QString host = QString::fromStdString(qx::HostName());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Null until the terminal station has written its first row, hence the test of `t` before
        // its counts are read.
        const CLineTile* t = window.Tile(host, "term-1");
        return window.TileCount() == 2 && t && t->CountsText().startsWith("Passed 1");
      },
      30000))
      << window.StatusText().toStdString() << terminal.Err();
  const CLineTile* desktop = window.Tile(host, "bench-7");
  ASSERT_TRUE(desktop);
  EXPECT_EQ(desktop->Kind(), "waiting");
  EXPECT_EQ(desktop->JobText(), "tv-main 1.4");
  EXPECT_EQ(desktop->CountsText(), "Passed 1   Failed 1");
  EXPECT_EQ(desktop->FailureText().toStdString(), "Last failure: " + qx::FailureText("refused"));

  // A stop asked while a board burns: "stopping" until it has ended, then "stopped".
  gate->Set(false);
  rig.backend->AddBoard(qx::test::Board(board));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Summary(row()) == "burning 1 1 1"; }, 20000)) << Summary(row());
  page->RequestStop();
  // The stop does not cut the burn short: the count of burning boards stays at 1 and the page
  // cannot finish until the gate opens.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Summary(row()) == "stopping 1 1 1"; }, 20000)) << Summary(row());
  gate->Set(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->IsRunning(); }, 30000));
  // Read without waiting: by the time the page says it is not running, the last row must be in the
  // database. The board held at the gate has counted as passed, 1 to 2.
  EXPECT_EQ(Summary(row()), "stopped 0 2 1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Tile(host, "bench-7")->Kind() == "stopped"; }, 10000));
  EXPECT_EQ(window.Tile(host, "term-1")->Kind(), "waiting");

  // The job's firmware changed under it: the next start is refused, and the row says so.
  {
    QFile changed(firmware);
    ASSERT_TRUE(changed.open(QIODevice::Append));
    // An extra end-of-file record changes the file's bytes and so its hash. The enclosing block
    // closes the file, which writes it out before Start reads it.
    changed.write(":00000001FF\n");
  }
  page->Start();
  ASSERT_FALSE(page->IsRunning());
  // The page refuses at once, but its row may reach the database a little later, so this part is
  // awaited.
  ASSERT_TRUE(QTest::qWaitFor([&] { return row() && row()->state == "refused"; }, 20000)) << Summary(row());
  EXPECT_EQ(row()->jobName, "tv-main");
  terminal.Signal(SIGTERM);
  EXPECT_EQ(terminal.Wait(), 0) << terminal.Err();
}

TEST(LineWindowOpeningTest, TakesItsDatabaseFromTheArgumentAndSaysWhenThereIsNone) {
  QString error;
  const auto given = CZIZID341EApp::ParseOptions({"qx", "--line", "postgresql://line@db/production"}, error);
  ASSERT_TRUE(given) << error.toStdString();
  EXPECT_TRUE(given->line);
  EXPECT_EQ(CZIZID341EApp::LineUrl(*given), "postgresql://line@db/production");
  // The option takes exactly one value: a second one is refused, and so is a URL without the
  // option.
  EXPECT_FALSE(CZIZID341EApp::ParseOptions({"qx", "--line", "a", "b"}, error));
  EXPECT_FALSE(CZIZID341EApp::ParseOptions({"qx", "postgresql://line@db/production"}, error));

  QStringList boxes;
  // This test has no Rig to record boxes, so it installs its own function. That refers to the
  // local list and is therefore removed at the end, before the list goes.
  SetMessageBoxFunction([&](QWidget*, const QString& text) { boxes << text; });
  QWidget page;
  // A URL of blanks counts as none: the box appears and no window is made.
  OpenLineWindow(&page, "  ");
  EXPECT_EQ(boxes, QStringList{CLineWindow::NoDatabaseText()});
  EXPECT_FALSE(page.findChild<CLineWindow*>());
  // A server that cannot be reached is no reason to refuse: the window opens as a child of the
  // page, which owns it, and its status says that it keeps trying.
  OpenLineWindow(&page, "host=/nonexistent port=1 dbname=x");
  const auto* opened = page.findChild<CLineWindow*>();
  ASSERT_TRUE(opened);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened->StatusText().contains("trying again"); }, 20000));
  SetMessageBoxFunction(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Widgets need the application object first, and it has to outlive the tests, so this program
  // has a main of its own.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
