// The Line window against a real server: a tile per station as the stations
// wrote their rows, a change brought by its notification alone, a station
// whose heartbeat is old shown as silent, and where the window gets its
// database from.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Application.h"
#include "LineTile.h"
#include "LineWindow.h"
#include "Prompts.h"
#include "production/FailureKind.h"
#include "support/PgTestSupport.h"

namespace {

using namespace std::chrono_literals;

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

class LineWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_writer = qx::RecordsDb::Connect(m_scratch.Url(), 10s, m_error);
    ASSERT_TRUE(m_writer) << m_error.message;
  }
  void Write(const qx::StationState& state) {
    ASSERT_TRUE(qx::WriteStationState(*m_writer, state, m_error)) << m_error.message;
  }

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
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.TileCount() == 2; }, 20000)) << window.StatusText().toStdString();
  const CLineTile* tile = window.Tile("line-3", "alpha");
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->NameText(), "line-3 / alpha");
  EXPECT_EQ(tile->JobText(), "tv-main 1.4");
  EXPECT_EQ(tile->Kind(), "burning");
  EXPECT_EQ(tile->StateText(), "Burning 2");
  EXPECT_EQ(tile->CountsText(), "Passed 7   Failed 1");
  EXPECT_EQ(tile->FailureText(), "Last failure: vanished");
  EXPECT_EQ(tile->ActionText().toStdString(), qx::ActionText("reseat_retry"));
  EXPECT_TRUE(tile->HeartbeatText().startsWith("Heard ")) << tile->HeartbeatText().toStdString();
  EXPECT_EQ(window.Tile("line-3", "beta")->Kind(), "refused");
  EXPECT_FALSE(window.StatusText().contains("password"));

  auto gamma = Station("gamma", "waiting");
  Write(gamma);
  alpha.state = "stopping";
  alpha.burning = 0;
  alpha.passed = 9;
  Write(alpha);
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
  m_scratch.Query("UPDATE qx_stations SET heartbeat = now() - interval '5 minutes' WHERE station <> 'gamma' "
                  "RETURNING station");
  CLineWindow window(QString::fromStdString(m_scratch.Url()), nullptr, {100ms, 30});
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.TileCount() == 3; }, 20000)) << window.StatusText().toStdString();
  const CLineTile* alpha = window.Tile("line-3", "alpha");
  EXPECT_EQ(alpha->Kind(), "silent");
  EXPECT_EQ(alpha->StateText(), "Silent (last: Waiting for boards)");
  EXPECT_EQ(alpha->HeartbeatText(), "Heard 5 min ago");
  EXPECT_EQ(window.Tile("line-3", "beta")->Kind(), "stopped");  // its last word, not a silence
  EXPECT_EQ(window.Tile("line-3", "gamma")->Kind(), "waiting");

  // A threshold below the fresh heartbeat's age: silent at the next tick, without a notification.
  CLineWindow strict(QString::fromStdString(m_scratch.Url()), nullptr, {100ms, 0.05});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return strict.TileCount() == 3 && strict.Tile("line-3", "gamma")->Kind() == "silent"; }, 20000));
  EXPECT_EQ(strict.Tile("line-3", "beta")->Kind(), "stopped");
}

TEST(LineWindowOpeningTest, TakesItsDatabaseFromTheArgumentAndSaysWhenThereIsNone) {
  QString error;
  const auto given = CZIZID341EApp::ParseOptions({"qx", "--line", "postgresql://line@db/production"}, error);
  ASSERT_TRUE(given) << error.toStdString();
  EXPECT_TRUE(given->line);
  EXPECT_EQ(CZIZID341EApp::LineUrl(*given), "postgresql://line@db/production");
  EXPECT_FALSE(CZIZID341EApp::ParseOptions({"qx", "--line", "a", "b"}, error));
  EXPECT_FALSE(CZIZID341EApp::ParseOptions({"qx", "postgresql://line@db/production"}, error));

  QStringList boxes;
  SetMessageBoxFunction([&](QWidget*, const QString& text) { boxes << text; });
  QWidget page;
  OpenLineWindow(&page, "  ");
  EXPECT_EQ(boxes, QStringList{CLineWindow::NoDatabaseText()});
  EXPECT_FALSE(page.findChild<CLineWindow*>());
  OpenLineWindow(&page, "host=/nonexistent port=1 dbname=x");
  const auto* opened = page.findChild<CLineWindow*>();
  ASSERT_TRUE(opened);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened->StatusText().contains("trying again"); }, 20000));
  SetMessageBoxFunction(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
