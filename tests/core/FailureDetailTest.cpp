// Where a board sits and why it failed: slots from locations, and each
// record's `location` and `detail` for the ways a burn goes wrong.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "i18n/Translate.h"

#include "production/FailureDetail.h"
#include "production/FailureKind.h"
#include "production/RecordLog.h"
#include "production/Station.h"
#include "support/ProductionTestSupport.h"
#include "usb/BoardLocation.h"

namespace qx {
namespace {

using test::Board;

TEST(BoardLocation, ReadsLocationsAndSlotsAndRefusesAnythingElse) {
  struct Case {
    const char* text;
    const char* slot;  // empty: no location form
  };
  // Port names and slot texts are both read, leading zeros dropped. A form must match to its last
  // character: a trailing space, a missing number or a fifth port digit is refused.
  const Case cases[] = {
      {"Port_#0003.Hub_#0001", "hub 1 \xC2\xB7 port 3"},
      {"Port_#0003.Hub_#0001-2", "hub 1-2 \xC2\xB7 port 3"},
      {"Port_#0001.Hub_#0001-2-4", "hub 1-2-4 \xC2\xB7 port 1"},
      {"Port_#12.Hub_#3", "hub 3 \xC2\xB7 port 12"},
      {"hub 1-2 \xC2\xB7 port 3", "hub 1-2 \xC2\xB7 port 3"},
      {"hub 1 port 3", "hub 1 \xC2\xB7 port 3"},
      {"Port3", ""},
      {"Port_#0003.Hub_#", ""},
      {"Port_#0003.Hub_#0001-", ""},
      {"Port_#00003.Hub_#0001", ""},
      {"Port_#0003.Hub_#0001 ", ""},
      {"hub 1 port", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Both spellings go through the same parse, and SlotName writes the one form with the middle
    // dot, C2 B7 in UTF-8.
    const auto location = ParsePortName(c.text);
    EXPECT_EQ(location ? SlotName(*location) : "", c.slot) << c.text;
  }
  EXPECT_FALSE(ParseLocation("hub 1 port 3"));  // a record's location is always the full form
  // Compares the places and not the texts; one more hub level makes a different place.
  EXPECT_TRUE(SamePlace("hub 1 port 3", "Port_#0003.Hub_#0001"));
  EXPECT_FALSE(SamePlace("hub 1 port 3", "Port_#0003.Hub_#0001-1"));
}

TEST(BoardLocation, SlotsSortByHubThenPortAndUnknownLast) {
  // Plain text order would put the empty string first and compare ports before hubs. Here hub 1
  // comes before 1-2 and that before 2, and the port decides within one hub.
  std::vector<std::string> texts = {"", "Port_#0002.Hub_#0001-2", "Port_#0010.Hub_#0001", "Port_#0002.Hub_#0002",
                                    "Port_#0002.Hub_#0001"};
  std::sort(texts.begin(), texts.end(), SlotOrderLess);
  EXPECT_EQ(texts, (std::vector<std::string>{"Port_#0002.Hub_#0001", "Port_#0010.Hub_#0001", "Port_#0002.Hub_#0001-2",
                                             "Port_#0002.Hub_#0002", ""}));
}

TEST(FailureDetail, GroupsThousands) {
  EXPECT_EQ(GroupedNumber(0), "0");
  EXPECT_EQ(GroupedNumber(999), "999");
  EXPECT_EQ(GroupedNumber(23053), "23,053");
  EXPECT_EQ(GroupedNumber(1234567), "1,234,567");
}

// Each way a board fails leaves a record that says which step failed and how.
TEST(FailureDetail, RecordsSayWhichRequestFailedAndHow) {
  test::TempDir dir;
  // One repeated byte makes the failing request predictable: whichever byte is being sent when the
  // board fails, its index is 005A.
  std::string image(2048, '\x5A');
  const std::string firmware = dir.Write("fw.bin", image);
  auto backend = std::make_shared<EmulatedBackend>();
  const std::string good = "pid=2404,bcd=011f,version=0102030405";
  // AddBoard's return value is the key looked up as board_path below. Code 011f means byte mode,
  // so the stream is made of DATA_BYTE requests and stalling that one hits it.
  const std::string refused = backend->AddBoard(Board(good + ",port=1,stall=DATA_BYTE"));
  const std::string pulled = backend->AddBoard(Board(good + ",port=2,fail-after=100"));
  // Address 0x10 lies inside the 2,048-byte image, so the damage falls in data the checksum
  // covers.
  const std::string corrupt = backend->AddBoard(Board(good + ",port=3,corrupt=000010"));
  const std::string passing = backend->AddBoard(Board(good + ",port=4"));
  RecordLog records;
  std::string error;
  const std::string recordsPath = (dir.Path() / "records.jsonl").string();
  ASSERT_TRUE(records.Open(recordsPath, error)) << error;
  BurnJob job = test::ManualClockJob(firmware);
  // The job holds a bare pointer to the log, which is why the log is declared outside the block
  // that holds the station.
  job.records = &records;
  test::ProductionRecorder recorder;
  {
    // The station lives in its own block so that it is gone before the record file is read.
    Station station(backend, std::move(job), recorder);
    station.RunBatch(station.PresentBoards());
    station.Wait(nullptr, std::chrono::milliseconds(20));
  }
  // Keyed by board, so the order in which the boards finish does not matter. A second record for a
  // board would replace the first: the size check counts boards, not lines.
  std::map<std::string, nlohmann::json> byPath;
  for (const auto& line : test::FileLines(recordsPath)) {
    auto record = nlohmann::json::parse(line);
    byPath[record["board_path"]] = record;
  }
  ASSERT_EQ(byPath.size(), 4u);
  // What the operator does with each: the kind of failure decides it.
  const auto kind = [&](const std::string& path) {
    return byPath[path]["failure"].get<std::string>() + " " + byPath[path]["action"].get<std::string>();
  };
  EXPECT_EQ(kind(refused), "refused set_aside");
  EXPECT_EQ(kind(pulled), "vanished reseat_retry");
  EXPECT_EQ(kind(corrupt), "checksum_mismatch set_aside");
  EXPECT_EQ(kind(passing), " ");
  EXPECT_EQ(byPath[refused]["location"], "Port_#0001.Hub_#0001");
  EXPECT_EQ(byPath[passing]["location"], "Port_#0004.Hub_#0001");
  EXPECT_EQ(byPath[passing]["detail"], "");

  // The same line, two different stories.
  EXPECT_EQ(byPath[refused]["reason"], "FW Write Aborted!");
  EXPECT_EQ(byPath[pulled]["reason"], "FW Write Aborted!");
  const std::string refusedDetail = byPath[refused]["detail"];
  // The number of the refused transfer depends on the requests sent before the stream, so it is
  // left open here; below, fail-after=100 fixes it at 101.
  EXPECT_TRUE(refusedDetail.starts_with("firmware, data stream: the board refused transfer ")) << refusedDetail;
  EXPECT_NE(refusedDetail.find("DATA_BYTE (request AA, value 00BB"), std::string::npos) << refusedDetail;
  EXPECT_EQ(byPath[pulled]["detail"],
            "firmware, data stream: the board vanished at transfer 101, DATA_BYTE (request AA, value 00BB, index 005A), "
            "after 100 transfers");

  EXPECT_EQ(byPath[corrupt]["reason"], "CRC Verification fail");
  // Built from the record's own checksum fields: this ties the text to them, and the last check
  // makes sure the two values differ.
  EXPECT_EQ(byPath[corrupt]["detail"], "firmware, checksum read-back: written " +
                                           byPath[corrupt]["crc_expected"].get<std::string>() + ", read " +
                                           byPath[corrupt]["crc_read"].get<std::string>() + " (crc8)");
  EXPECT_NE(byPath[corrupt]["crc_expected"], byPath[corrupt]["crc_read"]);
}

// Where the facts alone cannot tell the kind, how the run ended does; the
// action follows the kind.
TEST(FailureKind, EachKindHasItsAction) {
  // An unopened board, a stage without a failed transfer, and the same with jobMismatch set are
  // told apart by the facts.
  FailureFacts unopened;
  unopened.opened = false;
  FailureFacts file;
  file.stage = "firmware";
  FailureFacts misfit = file;
  misfit.jobMismatch = true;
  FailureFacts refusedThenStopped;
  // An empty TransferFailure is enough to mark that a request failed. With these same facts the
  // end alone decides between stopped and error.
  refusedThenStopped.transfer = TransferFailure{};
  const struct {
    FailureFacts facts;
    FailureEnd end;
    const char* failure;
    const char* action;
  } cases[] = {
      {unopened, FailureEnd::Burn, "open_failed", "reseat_retry"},
      {file, FailureEnd::Burn, "file_fault", "call_engineer"},
      {misfit, FailureEnd::Burn, "job_fault", "call_engineer"},
      {refusedThenStopped, FailureEnd::Stopped, "stopped", "reseat_retry"},
      {refusedThenStopped, FailureEnd::Error, "error", "call_engineer"},
  };
  for (const auto& c : cases) {
    const FailureKind kind = ClassifyFailure(c.facts, c.end);
    EXPECT_EQ(kind.failure, c.failure);
    EXPECT_EQ(kind.action, c.action) << c.failure;
    EXPECT_FALSE(ActionText(kind.action).empty()) << c.action;
  }
  EXPECT_NE(PassText(true), PassText(false));
}

// The line view shows a kind in the operator's words, in the system's language
// and in English, each kind its own; a key it does not know (a newer
// station's, an older one's log text) stays as it came.
TEST(FailureKind, EachKindHasWordsOfItsOwnInBothLanguages) {
  const std::vector<std::string> kinds = {"refused",    "vanished",  "timed_out", "checksum_mismatch", "open_failed",
                                          "file_fault", "job_fault", "stopped",   "error"};
  for (const char* language : {"zh", "en"}) {
    ASSERT_TRUE(SetLanguage(language));
    std::set<std::string> words;
    for (const auto& kind : kinds) {
      // An untranslated key comes back as itself, so this fails when a kind has no words in the
      // language.
      EXPECT_NE(FailureText(kind), kind) << language;
      words.insert(FailureText(kind));
    }
    // The set drops duplicates, so a smaller size means that kinds share their words.
    EXPECT_EQ(words.size(), kinds.size()) << language;
    if (std::string(language) == "en") {
      EXPECT_EQ(FailureText("vanished"), "Board disconnected");
    }
    EXPECT_EQ(FailureText("FW Write Aborted!"), "FW Write Aborted!");
    EXPECT_EQ(FailureText("worn_contact"), "worn_contact");
  }
  // The loop leaves English set; the choice outlasts the loop and is put back for whatever runs
  // after it.
  SetLanguage(kSystemLanguage);
  EXPECT_EQ(FailureText("checksum_mismatch"), "校验和不一致");
}

// A chip that does not take the job's memory size, or that has no burn mode
// at all, is the job's fault, told before any request: the board is intact.
TEST(FailureKind, AChipRefusingTheJobIsAJobFaultBeforeAnyRequest) {
  const struct {
    const char* board;
    std::optional<int> memIndex;
    const char* reason;
  } cases[] = {
      {"pid=2404,bcd=011f", 4, "Memory Size MisMatch!"},  // states 32K; 64K given
      {"pid=2404,bcd=0400", {}, "不支持这种芯片（芯片代码 0x0400）：没有擦除，也没有写入"},
  };
  test::TempDir dir;
  const std::string firmware = dir.Write("fw.bin", std::string(2048, '\x5A'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    // A new backend for each case makes the board chip 0 with a transfer count starting at 0,
    // which the last check relies on.
    auto backend = std::make_shared<EmulatedBackend>();
    backend->AddBoard(Board(std::string(c.board) + ",version=0102030405"));
    BurnJob job = test::ManualClockJob(firmware);
    job.options.memIndex = c.memIndex;
    test::ProductionRecorder recorder;
    std::vector<BoardRecord> records;
    {
      Station station(backend, std::move(job), recorder);
      station.RunBatch(station.PresentBoards());
      station.Wait(nullptr, std::chrono::milliseconds(20));
    }
    for (const auto& [path, finished] : recorder.finished) records = finished;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].reason, c.reason);
    EXPECT_EQ(records[0].failure, "job_fault");
    EXPECT_EQ(records[0].action, "call_engineer");
    EXPECT_EQ(backend->Chip(0)->TransferCount(), 0);
  }
}

TEST(FailureDetail, ARefusedFileAndAnUnopenedBoardAreNamed) {
  // No transfer is set, so the text says that no request failed and names the file with both
  // lengths grouped in thousands.
  FailureFacts file;
  file.stage = "firmware";
  file.files = {"/lines/fw.hex"};
  file.fileLength = 23053;
  file.imageLength = 8192;
  EXPECT_EQ(DescribeFailure(file), "firmware: no request failed; the file /lines/fw.hex (file 23,053 bytes, image 8,192 bytes)");
  FailureFacts unopened;
  // An unopened board is reported under open, with no stage given.
  unopened.opened = false;
  EXPECT_EQ(DescribeFailure(unopened), "open: the board could not be opened (unplugged, or held by another program)");
}

}  // namespace
}  // namespace qx
