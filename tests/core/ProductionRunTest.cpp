// The production run both front ends drive: a job's journal is the default
// and its database wins, a database that does not answer leaves the records
// waiting and said, and a job whose files changed is refused before any
// journal is opened or board touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "production/ProductionRun.h"
#include "support/ProductionTestSupport.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

// Each test saves a job beside its firmware in a temporary folder and builds a request that also
// carries a typed journal and database. Prepare comes first: it checks the job's files and settles
// which journal and database apply. Forwarding may start after that, then the batch runs, and End
// closes the run and returns its summary. What the run reports on the way is collected by one
// events object, which the tests compare with the files left on disk.
const std::string kBoard = "pid=2404,bcd=011f,version=0102030405";

// Both callbacks append under one mutex, so they may arrive on different threads. The tests read
// the vectors without taking it, so they must do so only when no run is still reporting.
class RunEvents : public IProductionRunEvents {
 public:
  void RunNote(const std::string& text) override {
    std::lock_guard lock(m_mutex);
    notes.push_back(text);
  }
  void DatabaseChanged(const ForwarderStatus& status, bool stateChanged) override {
    std::lock_guard lock(m_mutex);
    // Updates that leave the state as it was are dropped, so the list holds changes only and its
    // front is the first state reported.
    if (stateChanged) states.push_back(status.state);
  }
  std::vector<std::string> notes;
  std::vector<DbState> states;

 private:
  std::mutex m_mutex;
};

struct RunFixture : ::testing::Test {
  test::TempDir dir;
  // Initialised from dir, which must therefore stay declared above it.
  fs::path line = dir.Path() / "line";
  std::shared_ptr<EmulatedBackend> backend = std::make_shared<EmulatedBackend>();
  RunEvents events;

  RunFixture() {
    fs::create_directory(line);
    // The temporary stream is destroyed at the end of the statement, so the file is closed and
    // complete before a job describes it.
    std::ofstream(line / "fw.bin", std::ios::binary) << std::string(1024, '\x5a');
  }
  // Describes the firmware as it is at this moment, so a test that wants a mismatch must change
  // fw.bin after this call. The journal name is relative and resolves against the job's folder,
  // giving line/line3.jsonl.
  JobFile SavedJob(const std::string& database) {
    JobFile job;
    job.name = "Line 3";
    std::string error;
    job.firmware = *DescribeJobFile((line / "fw.bin").string(), line.string(), error);
    job.firmwareVersionMarker = false;  // a block of filler, said so by the job
    job.records = "line3.jsonl";
    job.database = database;
    EXPECT_TRUE(SaveJobFile(job, (line / "line3.qxjob").string(), error)) << error;
    return job;
  }
  // The typed values differ from the job's on purpose: a typed journal replaces the job's, while a
  // typed database gives way to a job that names one.
  ProductionRequest Request(const JobFile& job) {
    ProductionRequest request;
    request.job = job;
    request.records = (dir.Path() / "typed.jsonl").string();
    request.database = "host=" + (dir.Path() / "typed").string() + " dbname=typed";
    request.makeClock = [] { return std::make_unique<ManualClock>(); };
    request.databaseDrain = std::chrono::milliseconds(0);
    return request;
  }
};

TEST_F(RunFixture, AJobsJournalIsTheDefaultItsDatabaseWinsAndAnUnansweringDatabaseLeavesTheRecordsWaiting) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build has no records database";
#endif
  // This folder is never created, so there is nothing at the address to connect to.
  const std::string nowhere = "host=" + (dir.Path() / "nowhere").string() + " user=station dbname=production";
  const JobFile job = SavedJob(nowhere);
  for (int i = 0; i < 2; ++i) backend->AddBoard(test::Board(kBoard));
  {
    ProductionRun given(backend, events);
    std::string error;
    ASSERT_TRUE(given.Prepare(Request(job), error)) << error;
    EXPECT_EQ(given.RecordsPath(), (dir.Path() / "typed.jsonl").string());
  }
  StationTally tally;
  {
    ProductionRun run(backend, events);
    std::string error;
    ProductionRequest request = Request(job);
    // Only the journal is cleared. The typed database stays in the request, so the address checked
    // below shows that the job's own was preferred.
    request.records.clear();
    ASSERT_TRUE(run.Prepare(request, error)) << error;
    EXPECT_EQ(run.RecordsPath(), (line / "line3.jsonl").string());
    EXPECT_EQ(run.DatabaseUrl(), nowhere);
    ASSERT_TRUE(run.ForwardToDatabase(error)) << error;
    run.RunBatch(run.PresentBoards());
    const ProductionSummary summary = run.End();
    tally = summary.tally;
    ASSERT_TRUE(summary.database);
    EXPECT_EQ(summary.database->state, DbState::Unreachable);
    EXPECT_EQ(summary.database->pending, 2u);
  }
  // The boards pass although the database never answered; their records are safe in the journal,
  // which is what counts for the result.
  EXPECT_EQ(tally.passed, 2);
  ASSERT_FALSE(events.states.empty());
  EXPECT_EQ(events.states.front(), DbState::Unreachable);
  ASSERT_FALSE(events.notes.empty());
  EXPECT_EQ(events.notes.back(), "2 records wait in " + (line / "line3.jsonl").string() +
                                     " for the records database; the next run forwards them");
}

TEST_F(RunFixture, AJobWhoseFileChangedIsRefusedBeforeItsJournalIsOpened) {
  const JobFile job = SavedJob("");
  // The length stays at 1024 bytes and only the content changes, so comparing sizes alone would
  // not notice.
  std::ofstream(line / "fw.bin", std::ios::binary) << std::string(1024, '\x5b');
  backend->AddBoard(test::Board(kBoard));
  ProductionRun run(backend, events);
  std::string error;
  EXPECT_FALSE(run.Prepare(Request(job), error));
  EXPECT_EQ(error, job.path + ": refused, its files do not match the job");
  ASSERT_EQ(run.Mismatches().size(), 1u);
  EXPECT_EQ(events.notes, std::vector<std::string>{run.Mismatches()[0].problem});
  EXPECT_FALSE(fs::exists(line / "line3.jsonl"));
  // End can be called after a refused Prepare and then reports an empty tally, even with a board
  // plugged in.
  EXPECT_EQ(run.End().tally.boards, 0);
}

// Refused after Prepare (no board for a batch, a database address the page
// refuses): the journal Prepare made goes; one that was there stays.
TEST_F(RunFixture, ARunEndedBeforeItsBoardsStartedLeavesNoJournalOfItsMaking) {
  const JobFile job = SavedJob("");
  ProductionRequest request = Request(job);
  request.database.clear();
  const fs::path journal = request.records;
  // The order matters: with true first, the journal kept by that pass would still be there when
  // the other one expects none.
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "journal there before" : "journal made by the run");
    if (existed) std::ofstream(journal, std::ios::binary).flush();
    ProductionRun run(backend, events);
    std::string error;
    ASSERT_TRUE(run.Prepare(request, error)) << error;
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_EQ(run.End().tally.boards, 0);
    EXPECT_EQ(fs::exists(journal), existed);
  }
  // Started with no board at all: the journal is the run's, empty or not.
  fs::remove(journal);
  ProductionRun run(backend, events);
  std::string error;
  ASSERT_TRUE(run.Prepare(request, error)) << error;
  run.RunBatch({});
  run.End();
  EXPECT_TRUE(fs::exists(journal));
}

}  // namespace
}  // namespace qx
