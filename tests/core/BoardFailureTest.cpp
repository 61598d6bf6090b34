// A board that cannot be burnt at all (no thread for it, or its run throws)
// fails alone: a FAIL record, a finished event, and the other boards go on.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "production/RecordLog.h"
#include "production/Station.h"
#include "support/ProductionTestSupport.h"

namespace qx {
namespace {

using test::Board;

// A station's surroundings for one test. `dir` comes first because the firmware and the records
// path are made from it, and as the first member it is also destroyed last, after the log that
// writes into it.
struct BoardFailureFixture : ::testing::Test {
  test::TempDir dir;
  std::string firmware = dir.Write("fw.bin", std::string(1024, '\x5A'));
  std::string recordsPath = (dir.Path() / "records.jsonl").string();
  std::shared_ptr<EmulatedBackend> backend = std::make_shared<EmulatedBackend>();
  test::ProductionRecorder recorder;
  RecordLog records;

  // Opens the log and lends it to the job by pointer: `records` stays the fixture's and has to
  // outlive every station given this job.
  BurnJob Job() {
    std::string error;
    EXPECT_TRUE(records.Open(recordsPath, error)) << error;
    BurnJob job = test::ManualClockJob(firmware);
    job.records = &records;
    return job;
  }
  // The record line of each board, by path.
  std::map<std::string, nlohmann::json> RecordLines() {
    std::map<std::string, nlohmann::json> byPath;
    for (const auto& line : test::FileLines(recordsPath)) {
      auto object = nlohmann::json::parse(line);
      // A second line for the same path would replace the first, so the map's size counts boards,
      // not lines.
      byPath[object["board_path"]] = object;
    }
    return byPath;
  }
};

TEST_F(BoardFailureFixture, AThreadThatCannotStartFailsItsBoardAlone) {
  const std::string unlucky = backend->AddBoard(Board("pid=2404,bcd=011f,serial=A"));
  const std::string lucky = backend->AddBoard(Board("pid=2404,bcd=011f,serial=B"));
  {
    Station station(backend, Job(), recorder);
    // `first` lives inside the lambda, hence `mutable`. std::exchange yields true on the first
    // call and false from then on: the first board's start throws, the second gets a real thread.
    station.SetThreadStarter([&, first = true](std::function<void()> run) mutable {
      if (std::exchange(first, false))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(run));
    });
    station.RunBatch(station.PresentBoards());
    station.Wait(nullptr, std::chrono::milliseconds(20));
    const StationTally tally = station.Tally();
    EXPECT_EQ(tally.boards, 2);
    EXPECT_EQ(tally.failed, 1);
    EXPECT_EQ(tally.passed, 1);
  }  // and the station ends: nothing waits for a thread that never was
  ASSERT_EQ(recorder.Records(unlucky).size(), 1u);
  EXPECT_FALSE(recorder.Records(unlucky)[0].passed);
  ASSERT_EQ(recorder.Records(lucky).size(), 1u);
  EXPECT_TRUE(recorder.Records(lucky)[0].passed);
  // Not const, since operator[] on a map may insert; the size is checked first, before a wrong
  // path could add an entry.
  auto lines = RecordLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[unlucky]["result"], "fail");
  EXPECT_NE(lines[unlucky]["reason"].get<std::string>().find("cannot start the board's thread"), std::string::npos)
      << lines[unlucky]["reason"];
  EXPECT_EQ(lines[unlucky]["serial"], "A");
  EXPECT_EQ(lines[lucky]["result"], "pass");
}

TEST_F(BoardFailureFixture, AnExceptionOutOfABoardsRunFailsItsBoardAlone) {
  backend->AddBoard(Board("pid=2404,bcd=011f,serial=A"));
  backend->AddBoard(Board("pid=2404,bcd=011f,serial=B"));
  BurnJob job = Job();
  std::atomic<int> clocks{0};
  // The counter is atomic because boards run on threads of their own. Whichever asks first draws 0
  // and gets the exception, the other draws 1 and gets a clock.
  job.makeClock = [&]() -> std::unique_ptr<IClock> {
    if (clocks++ == 0) throw std::runtime_error("no clock for this board");
    return std::make_unique<ManualClock>();
  };
  Station station(backend, std::move(job), recorder);
  station.RunBatch(station.PresentBoards());
  station.Wait(nullptr, std::chrono::milliseconds(20));
  EXPECT_EQ(station.Tally().failed, 1);
  EXPECT_EQ(station.Tally().passed, 1);
  ASSERT_TRUE(recorder.WaitFinished(2));
  const auto lines = RecordLines();
  ASSERT_EQ(lines.size(), 2u);
  int failed = 0;
  // Which board drew the failing clock is not fixed, so the loop finds the failed one by its
  // result and counts it instead of naming a path.
  for (const auto& [path, line] : lines) {
    EXPECT_EQ(recorder.Records(path).size(), 1u) << "one finished event per board";
    if (line["result"] == "pass") continue;
    ++failed;
    // The exception's own text follows the fixed prefix, so the record tells what was thrown.
    EXPECT_EQ(line["reason"], "发生异常错误: no clock for this board");
    EXPECT_FALSE(recorder.Records(path)[0].passed);
  }
  EXPECT_EQ(failed, 1);
}

TEST_F(BoardFailureFixture, ARecordThatCannotBeSyncedIsTakenBackAndItsBoardFails) {
  const std::string board = backend->AddBoard(Board("pid=2404,bcd=011f"));
  BurnJob job = Job();
  // Replaces the log's sync step with one that reports EIO each time. The board's description has
  // no fault in it, so the failure can come only from the record.
  records.SetSync([](int) {
    errno = EIO;
    return false;
  });
  Station station(backend, std::move(job), recorder);
  station.RunBatch(station.PresentBoards());
  station.Wait(nullptr, std::chrono::milliseconds(20));
  EXPECT_EQ(station.Tally().failed, 1);
  ASSERT_EQ(recorder.Records(board).size(), 1u);
  EXPECT_FALSE(recorder.Records(board)[0].passed);
  // The operator is given the log's error as the board's reason, though no line about this board
  // stays in the file.
  EXPECT_NE(recorder.Records(board)[0].reason.find("cannot sync the records file"), std::string::npos);
  // The file never says pass for a board reported as failed.
  EXPECT_TRUE(test::FileLines(recordsPath).empty());
}

}  // namespace
}  // namespace qx
