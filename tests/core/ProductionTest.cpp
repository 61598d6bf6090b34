// Many boards at once: one engine per board, batches and the station, records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "production/BoardEngine.h"
#include "production/RecordLog.h"
#include "common/Sha256.h"
#include "production/Station.h"
#include "support/FileSizeLimit.h"
#include "support/ProductionTestSupport.h"
#include "usb/BoardChoice.h"

namespace qx {
namespace {

using test::Board;

// Puts several emulated boards on one backend, burns them through a station and checks flash,
// traces, records and tallies. A batch takes a fixed list of boards, while a started station takes
// those present and each later arrival that its options allow. Either way, Wait has to return
// before the tally is final. The trace of a board burned alone serves as the reference, so any
// influence of one board on another shows as a difference. The image comes from a fixed seed,
// which keeps its bytes the same from run to run.
std::string RandomImage(std::size_t length) {
  std::string bytes(length, '\0');
  unsigned state = 12345;
  for (char& c : bytes) c = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
  return bytes;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct ProductionFixture : ::testing::Test {
  test::TempDir dir;
  std::string image = RandomImage(2048);
  // Needs both dir and image, so it must stay declared after them.
  std::string firmware = dir.Write("fw.bin", image);
  std::shared_ptr<EmulatedBackend> backend = std::make_shared<EmulatedBackend>();
  test::ProductionRecorder recorder;

  // The base name "trace" has to match the one in TraceOf, because each board's trace file name is
  // derived from it and the board's path.
  BurnJob Job() {
    BurnJob job = test::ManualClockJob(firmware);
    job.traceBase = (dir.Path() / "trace").string();
    return job;
  }
  std::vector<std::string> TraceOf(const std::string& boardPath) {
    return test::FileLines(BoardTracePath((dir.Path() / "trace").string(), boardPath));
  }
};

TEST(ProductionSha256, MatchesKnownDigests) {
  const std::string abc = "abc";
  // These 56 characters do not fit one block once padded: 56 + 1 marker byte + 8 length bytes =
  // 65, one more than the 64 of a block.
  const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex(Bytes(abc)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(Bytes(twoBlocks)), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes are exactly 15625 blocks of 64, so the padding takes a block of its own.
  EXPECT_EQ(Sha256Hex(Bytes(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST_F(ProductionFixture, BoardsSharingASerialNumberAreTwoBoardsAndBothBurn) {
  backend->AddBoard(Board("pid=2404,bcd=011f,serial=BATCH7"));
  backend->AddBoard(Board("pid=2404,bcd=021f,serial=BATCH7"));
  CWinUsbDevice device(backend);
  device.EnumerateDevices();
  const auto boards = ListBoards(device);
  ASSERT_EQ(boards.size(), 2u);
  // The path is what tells boards apart. The serial is the same for both, so the differing
  // bcdDevice values show which descriptor belongs to which entry.
  EXPECT_NE(boards[0].path, boards[1].path);
  EXPECT_EQ(boards[0].descriptor.bcdDevice, 0x011F);
  EXPECT_EQ(boards[1].descriptor.bcdDevice, 0x021F);
  std::string error;
  // The typed number counts from zero, so "1" picks the second board.
  EXPECT_EQ(ChooseBoard(boards, "1", error), 1);

  Station station(backend, Job(), recorder);
  station.RunBatch(station.PresentBoards());
  station.Wait(nullptr, std::chrono::milliseconds(20));
  EXPECT_EQ(station.Tally().passed, 2);
  for (const auto& b : boards) EXPECT_EQ(backend->Chip(b.path)->ReadFlash(0, 2048), Bytes(image)) << b.path;
}

TEST_F(ProductionFixture, EightBoardsOneFaultyEachGetsExactlyTheSingleBoardBurn) {
  const std::string good = "pid=2404,bcd=011f,version=0102030405";
  for (int i = 0; i < 8; ++i) backend->AddBoard(Board(good + (i == 5 ? ",stall=DATA_BYTE" : "")));
  RecordLog records;
  std::string error;
  const std::string recordsPath = (dir.Path() / "records.jsonl").string();
  ASSERT_TRUE(records.Open(recordsPath, error)) << error;
  BurnJob job = Job();
  // The job holds only a pointer, so the log must outlive the station; being declared earlier, it
  // is destroyed later.
  job.records = &records;
  Station station(backend, std::move(job), recorder);
  const auto boards = station.PresentBoards();
  station.RunBatch(boards);
  station.Wait(nullptr, std::chrono::milliseconds(20));

  const StationTally tally = station.Tally();
  EXPECT_EQ(tally.boards, 8);
  EXPECT_EQ(tally.passed, 7);
  EXPECT_EQ(tally.failed, 1);
  const auto reference = test::SingleBoardBurnTrace(Board(good), firmware);
  // Keeps an empty or cut-short reference from agreeing with traces that are just as short.
  ASSERT_GT(reference.size(), 2048u);
  const auto lines = test::FileLines(recordsPath);
  ASSERT_EQ(lines.size(), 8u);
  int passedRecords = 0;
  for (const auto& line : lines) {
    const auto record = nlohmann::json::parse(line);
    // Boards burn side by side and may finish in any order, so the faulty one is found by its path
    // and not by its line number.
    const bool faulty = record["board_path"] == boards[5].path;
    EXPECT_EQ(record["result"], faulty ? "fail" : "pass");
    EXPECT_EQ(record["verified"], !faulty);
    EXPECT_EQ(record["reason"], faulty ? "FW Write Aborted!" : "");
    EXPECT_EQ(record["image_sha256"], Sha256Hex(Bytes(image)));
    EXPECT_EQ(record["chip_version"], "01 02 03");  // the version read carries three bytes
    // The faulty board is stopped while its data is being written, so there is no finished burn
    // whose CRC values could be compared.
    if (!faulty) {
      EXPECT_EQ(record["crc_expected"], record["crc_read"]);
    }
    passedRecords += record["result"] == "pass";
  }
  EXPECT_EQ(passedRecords, 7);
  for (std::size_t i = 0; i < boards.size(); ++i)
    if (i != 5) {
      EXPECT_EQ(TraceOf(boards[i].path), reference) << boards[i].name;
    }
}

TEST_F(ProductionFixture, BoardsComingAndGoingDuringABatchDisturbNothing) {
  const std::string good = "pid=2404,bcd=011f,version=0102030405";
  backend->AddBoard(Board(good));
  backend->AddBoard(Board(good));
  const std::string bystander = backend->AddBoard(Board(good + ",serial=BYSTANDER"));
  std::vector<BoardIdentity> batch;
  Station station(backend, Job(), recorder);
  // The station lists three boards, but the bystander is left out of the batch, so pulling it
  // later must not count as a failure.
  for (const auto& b : station.PresentBoards())
    if (b.path != bystander) batch.push_back(b);
  // Halfway through the first board's stream, one board is plugged in and another pulled.
  std::once_flag once;
  std::string newcomer;
  recorder.onProgress = [&](const BoardIdentity& board, int percent) {
    if (board.path == batch[0].path && percent == 50)
      std::call_once(once, [&] {
        newcomer = backend->AddBoard(Board(good + ",serial=NEWCOMER"));
        backend->RemoveBoard(bystander);
      });
  };
  station.RunBatch(batch);
  station.Wait(nullptr, std::chrono::milliseconds(20));
  EXPECT_EQ(station.Tally().passed, 2);
  EXPECT_EQ(station.Tally().boards, 2);
  ASSERT_FALSE(newcomer.empty());
  const auto reference = test::SingleBoardBurnTrace(Board(good), firmware);
  for (const auto& b : batch) EXPECT_EQ(TraceOf(b.path), reference);
  // Erased flash reads as FF, so this shows that a batch does not pick up a board that arrives
  // while it runs.
  EXPECT_EQ(backend->Chip(newcomer)->ReadFlash(0, 4), std::vector<std::uint8_t>(4, 0xFF));
}

TEST_F(ProductionFixture, StationBurnsEachArrivalOnceAndAReplugAgain) {
  const BoardDescription a = Board("pid=2404,bcd=011f,serial=A");
  const std::string pathA = backend->AddBoard(a);
  Station station(backend, Job(), recorder);
  station.StartStation({});
  ASSERT_TRUE(recorder.WaitFinished(1));
  const std::string pathB = backend->AddBoard(Board("pid=2404,bcd=011f,serial=B"));
  ASSERT_TRUE(recorder.WaitFinished(2));
  // Unplugged and plugged in again: a new board to burn. B stays and is left alone.
  backend->RemoveBoard(pathA);
  // The board comes back under the same path. Both of its burns are therefore recorded under
  // pathA, and the path alone cannot tell the station that this is a new arrival.
  EXPECT_EQ(backend->AddBoard(a), pathA);
  ASSERT_TRUE(recorder.WaitFinished(3));
  // No count was set, so the station would go on waiting for arrivals; Stop has to come before
  // Wait.
  station.Stop();
  station.Wait(nullptr, std::chrono::milliseconds(20));
  EXPECT_EQ(recorder.Records(pathA).size(), 2u);
  EXPECT_EQ(recorder.Records(pathB).size(), 1u);
  EXPECT_EQ(station.Tally().passed, 3);
}

TEST_F(ProductionFixture, StationKeepsToItsPortsAndItsCount) {
  backend->AddBoard(Board("pid=2404,bcd=011f,port=1"));
  const std::string onPort2 = backend->AddBoard(Board("pid=2404,bcd=011f,port=2"));
  backend->AddBoard(Board("pid=2404,bcd=011f,port=3"));
  Station station(backend, Job(), recorder);
  // The two ports are given in different spellings, port 2 in the first and port 3 in the second.
  // Boards on both would qualify, but the count of 1 ends the station after the first of them, so
  // no Stop is needed; the board on port 1 never qualifies.
  station.StartStation({{"Port_#0002.Hub_#0001", "hub 1 port 3"}, 1});
  station.Wait(nullptr, std::chrono::milliseconds(20));
  EXPECT_EQ(station.Tally().boards, 1);
  EXPECT_EQ(recorder.Records(onPort2).size(), 1u);
}

TEST_F(ProductionFixture, AStationToldSoLeavesTheHotplugHandlerToItsOwner) {
  const std::string present = backend->AddBoard(Board("pid=2404,bcd=011f"));
  std::vector<std::string> seen;
  Station* forwardTo = nullptr;
  backend->SetHotplugHandler([&](HotplugEvent event, const std::string& path) {
    seen.push_back(path);
    if (forwardTo) forwardTo->OnHotplug(event, path);
  });
  Station station(backend, Job(), recorder);
  StationOptions options;
  options.installHotplugHandler = false;
  station.StartStation(options);
  ASSERT_TRUE(recorder.WaitFinished(1));
  // Connected only after the first burn has finished, so that board must have been found by the
  // station's own look at what is present. The second can reach it only through this handler.
  forwardTo = &station;
  const std::string arrived = backend->AddBoard(Board("pid=2404,bcd=011f"));
  ASSERT_TRUE(recorder.WaitFinished(2));
  station.Stop();
  station.Wait(nullptr, std::chrono::milliseconds(20));
  // The first board was added before the handler was set and is missing here. A station that had
  // installed its own handler would have left this list empty.
  EXPECT_EQ(seen, std::vector<std::string>{arrived});
  EXPECT_EQ(recorder.Records(present).size(), 1u);
  EXPECT_EQ(recorder.Records(arrived).size(), 1u);
}

TEST(ProductionRecords, AreAppendedNeverTruncatedAndOnlyRegularFilesAreTaken) {
  test::TempDir dir;
  const std::string path = dir.Write("records.jsonl", "{\"earlier\":true}\n");
  BoardRecord record;
  record.boardName = "Port1(\xff)";  // not UTF-8: replaced, never fatal
  std::string error;
  // The log is opened anew on each pass, so the second must add to what the first left: one
  // earlier line and two records make three.
  for (int run = 0; run < 2; ++run) {
    RecordLog log;
    ASSERT_TRUE(log.Open(path, error)) << error;
    ASSERT_TRUE(log.Append(record, error)) << error;
  }
  const auto lines = test::FileLines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "{\"earlier\":true}");
  // The record's passed field was never set, and such a record is written as a fail.
  EXPECT_EQ(nlohmann::json::parse(lines[2])["result"], "fail");
  RecordLog log;
  EXPECT_FALSE(log.Open(dir.Path().string(), error));
  // Open does not create missing folders; it reports the failure through the error text.
  EXPECT_FALSE(log.Open((dir.Path() / "missing" / "records.jsonl").string(), error));
  EXPECT_NE(error.find("cannot write the records file"), std::string::npos);
}

TEST_F(ProductionFixture, ARecordThatCannotBeWrittenFailsItsBoard) {
  backend->AddBoard(Board("pid=2404,bcd=011f"));
  RecordLog records;
  std::string error;
  const std::string path = dir.Write("records.jsonl", "");
  ASSERT_TRUE(records.Open(path, error));
  BurnJob job = Job();
  job.records = &records;
  // The size limit would hit trace files as well, so tracing is turned off to leave the record as
  // the write that fails.
  job.traceBase.clear();
  {
    // A file that may not grow is what a full disk looks like to the writer.
    if (!test::FileSizeLimit::kAvailable) GTEST_SKIP() << "no file size limit on this platform";
    // Sixteen bytes are too few for even one record. The limit ends with this block, after the
    // station is gone.
    test::FileSizeLimit limit(16);
    ASSERT_TRUE(limit.Active());
    Station station(backend, std::move(job), recorder);
    station.RunBatch(station.PresentBoards());
    station.Wait(nullptr, std::chrono::milliseconds(20));
    EXPECT_EQ(station.Tally().failed, 1);
  }
  const auto records0 = recorder.Records(backend->BoardPaths()[0]);
  ASSERT_EQ(records0.size(), 1u);
  // The board has no fault configured, so the failure comes from the record alone: a burn that
  // cannot be recorded does not count as passed.
  EXPECT_FALSE(records0[0].passed);
  EXPECT_NE(records0[0].reason.find("cannot write the records file"), std::string::npos);
}

}  // namespace
}  // namespace qx
