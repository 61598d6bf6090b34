// A board is burnt once: not again after Stop and Start while it stays
// seated, and a serial that already passed the job only when allowed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "production/BurnOnce.h"
#include "production/RecordLog.h"
#include "production/Station.h"
#include "support/ProductionTestSupport.h"

namespace qx {
namespace {

using test::Board;

struct BurnOnceFixture : ::testing::Test {
  test::TempDir dir;
  std::string firmware = dir.Write("fw.bin", std::string(2048, '\x5A'));
  std::shared_ptr<EmulatedBackend> backend = std::make_shared<EmulatedBackend>();
  test::ProductionRecorder recorder;

  // Starts a station, lets it finish `boards` runs in all (counted since the recorder began), and stops it.
  void RunStation(BurnJob job, const StationOptions& options, int boards) {
    Station station(backend, std::move(job), recorder);
    station.StartStation(options);
    ASSERT_TRUE(recorder.WaitFinished(boards));
    station.Stop();
    station.Wait(nullptr, std::chrono::milliseconds(20));
  }
};

TEST_F(BurnOnceFixture, StopThenStartBurnsNoBoardThatPassedAndStaysSeated) {
  const BoardDescription good = Board("pid=2404,bcd=011f,serial=GOOD");
  const std::string passing = backend->AddBoard(good);
  const std::string failing = backend->AddBoard(Board("pid=2404,bcd=011f,serial=BAD,stall=DATA_BYTE"));
  StationOptions options;
  options.seated = std::make_shared<SeatedPasses>();
  RunStation(test::ManualClockJob(firmware), options, 2);
  // Started again: the failed board is tried again, the passed one is left alone.
  RunStation(test::ManualClockJob(firmware), options, 3);
  EXPECT_EQ(recorder.Records(passing).size(), 1u);
  EXPECT_EQ(recorder.Records(failing).size(), 2u);
  // Unplugged between two runs, it is a board to burn again.
  backend->RemoveBoard(passing);
  options.seated->Unplugged(passing);
  backend->AddBoard(good);
  RunStation(test::ManualClockJob(firmware), options, 5);
  EXPECT_EQ(recorder.Records(passing).size(), 2u);
}

TEST_F(BurnOnceFixture, ASerialThatPassedTheJobIsHeldUntilTheOperatorOrTheJobAllowsIt) {
  const std::string journal = dir.Write("records.jsonl",
                                        "{\"result\":\"pass\",\"job_sha256\":\"JOB\",\"serial\":\"DONE\"}\n"
                                        "{\"result\":\"fail\",\"job_sha256\":\"JOB\",\"serial\":\"FAILED\"}\n"
                                        "{\"result\":\"pass\",\"job_sha256\":\"OTHER\",\"serial\":\"ELSEWHERE\"}\n"
                                        "not a record JOB\n");
  EXPECT_EQ(SerialsThatPassed(journal, "JOB"), std::set<std::string>{"DONE"});
  const std::string done = backend->AddBoard(Board("pid=2404,bcd=011f,serial=DONE"));
  const std::string failed = backend->AddBoard(Board("pid=2404,bcd=011f,serial=FAILED"));
  const std::string elsewhere = backend->AddBoard(Board("pid=2404,bcd=011f,serial=ELSEWHERE"));
  RecordLog records;
  std::string error;
  ASSERT_TRUE(records.Open(journal, error)) << error;
  BurnJob job = test::ManualClockJob(firmware);
  job.records = &records;
  job.jobSha256 = "JOB";
  {
    Station station(backend, job, recorder);
    station.StartStation({});
    ASSERT_TRUE(recorder.WaitFinished(2));
    EXPECT_TRUE(recorder.Records(done).empty());
    EXPECT_FALSE(station.AllowReburn(failed));  // only a held board can be allowed
    ASSERT_TRUE(station.AllowReburn(done));
    ASSERT_TRUE(recorder.WaitFinished(3));
    station.Stop();
    station.Wait(nullptr, std::chrono::milliseconds(20));
  }
  ASSERT_EQ(recorder.held[done].size(), 1u);
  EXPECT_NE(recorder.held[done][0].find("DONE"), std::string::npos);
  EXPECT_TRUE(recorder.held[failed].empty());
  EXPECT_TRUE(recorder.Records(done).at(0).reburn);
  EXPECT_FALSE(recorder.Records(failed).at(0).reburn);
  EXPECT_FALSE(recorder.Records(elsewhere).at(0).reburn);
  const auto lines = test::FileLines(journal);
  EXPECT_EQ(nlohmann::json::parse(lines.back())["reburn"].is_boolean(), true);

  // Now every one of them passed this job; a job that allows re-burns burns them without holding.
  job.reburn = true;
  backend->RemoveBoard(failed);
  backend->AddBoard(Board("pid=2404,bcd=011f,serial=FAILED"));
  {
    Station station(backend, job, recorder);
    station.StartStation({});
    ASSERT_TRUE(recorder.WaitFinished(6));
    station.Stop();
    station.Wait(nullptr, std::chrono::milliseconds(20));
  }
  EXPECT_EQ(recorder.held[failed].size(), 0u);
  EXPECT_TRUE(recorder.Records(failed).back().reburn);
  EXPECT_TRUE(recorder.Records(done).back().reburn);
}

}  // namespace
}  // namespace qx
