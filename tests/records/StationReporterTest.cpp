// A station's row as its reporter keeps it: burning while boards burn, and
// from the stop on "stopping" with the last burns still counted, then "stopped".
#include <gtest/gtest.h>

#include "production/StationReporter.h"
#include "support/PgTestSupport.h"

namespace qx {
namespace {

using namespace std::chrono_literals;

// The station's row once `wanted` holds for it, within a few seconds.
std::optional<StationState> RowWhen(RecordsDb& db, const std::function<bool(const StationState&)>& wanted) {
  for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    std::vector<StationRow> rows;
    DbError error;
    if (ReadStations(db, rows, error) && rows.size() == 1 && wanted(rows[0].state)) return rows[0].state;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

TEST(StationReporterTest, SaysStoppingWhileTheLastBurnsEnd) {
  test::ScratchDatabase scratch("qx_station_reporter");
  DbError error;
  auto reader = RecordsDb::Connect(scratch.Url(), 10s, error);
  ASSERT_TRUE(reader) << error.message;
  IProductionEvents front;
  StationState initial;
  initial.host = "line-3";
  initial.station = "alpha";
  StationReporter reporter({scratch.Url()}, initial, front);
  reporter.SetState("waiting");
  const BoardIdentity board{"path-a", "Port1", "A1", ""};
  reporter.BoardStarted(board);
  ASSERT_TRUE(RowWhen(*reader, [](const StationState& s) { return s.state == "burning" && s.burning == 1; }));

  reporter.SetState("stopping");
  ASSERT_TRUE(RowWhen(*reader, [](const StationState& s) { return s.state == "stopping" && s.burning == 1; }));
  BoardRecord failed;
  failed.reason = "FW Write Aborted!";
  reporter.BoardFinished(board, failed);
  const auto ended = RowWhen(*reader, [](const StationState& s) { return s.failed == 1; });
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->state, "stopping");
  EXPECT_EQ(ended->burning, 0);

  reporter.Finish("stopped");
  EXPECT_TRUE(RowWhen(*reader, [](const StationState& s) { return s.state == "stopped"; }));
}

}  // namespace
}  // namespace qx
