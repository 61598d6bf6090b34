// What a production run says about its boards: records that claim only what
// was checked, events once each, a place and a trace of its own for every board.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "production/BoardEngine.h"
#include "production/InputFiles.h"
#include "production/OsdSnapshot.h"
#include "common/Sha256.h"
#include "production/Station.h"
#include "support/ProductionTestSupport.h"

namespace qx {
namespace {

using test::Board;

// Burns boards of an in-memory backend through a Station and compares what comes back (records,
// log lines, progress, traces) with the emulated chips and the input files. Tests add boards to
// the shared backend first, build a job with Job or JobWithOsd, then either let the fixture's
// RunBatch collect the records or drive a Station themselves. The recorder gathers the station's
// reports, so it is read after the run has been waited for. The tests of names and of the OSD
// snapshot need no station and call the functions directly.
std::string DataFile(const std::string& name) { return std::string(QX_TEST_DATA_DIR) + "/" + name; }

// Hashes the raw bytes: binary mode keeps Windows from translating line ends. A file that cannot
// be opened gives the hash of no bytes, not an error.
std::string FileSha256(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Sha256Hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

struct ProductionTruth : ::testing::Test {
  test::TempDir dir;
  std::shared_ptr<EmulatedBackend> backend = std::make_shared<EmulatedBackend>();
  test::ProductionRecorder recorder;
  // The order colour, cmd, font is relied on below, where files[2] is the font.
  OsdFiles osd{{DataFile("osd/color.txt"), DataFile("osd/cmd.txt"), DataFile("osd/font.txt")}};

  // The image goes to fw.bin each time, so a second call in one test replaces the first image.
  // traceBase is only a prefix; BoardTracePath adds the part that belongs to one board.
  BurnJob Job(const std::string& image) {
    BurnJob job = test::ManualClockJob(dir.Write("fw.bin", image));
    job.traceBase = (dir.Path() / "trace").string();
    return job;
  }
  BurnJob JobWithOsd(const std::string& image) {
    BurnJob job = Job(image);
    std::string error;
    job.osd = osd;
    job.osdData = OsdSnapshot::Take(osd, error);
    // An ASSERT cannot be used in a function that returns a value; googletest reports the
    // exception as a failure of the test.
    if (!job.osdData) throw std::runtime_error(error);
    return job;
  }
  // Burns every present board as a batch and gives each one's record.
  std::vector<BoardRecord> RunBatch(BurnJob job) {
    Station station(backend, std::move(job), recorder);
    const auto boards = station.PresentBoards();
    station.RunBatch(boards);
    station.Wait(nullptr, std::chrono::milliseconds(20));
    std::vector<BoardRecord> records;
    // Records follow the order of PresentBoards, which the tests match against the order of their
    // AddBoard calls. A board without a record makes at(0) throw, which fails the test.
    for (const auto& b : boards) records.push_back(recorder.Records(b.path).at(0));
    return records;
  }
};

TEST_F(ProductionTruth, AnOsdRegionThatIsNeverReadBackIsWrittenNotVerified) {
  // The colour region's first byte is stored altered; only the firmware is read back.
  backend->AddBoard(Board("pid=2404,bcd=011f,corrupt=54000"));
  const std::string image(2048, '\x5A');
  const BoardRecord record = RunBatch(JobWithOsd(image)).at(0);
  EXPECT_TRUE(record.passed);
  EXPECT_EQ(record.firmwareCheck, "verified");
  EXPECT_EQ(record.osdCheck, "written");
  // A board may pass without being verified: verified needs a read-back of each part that was
  // written, and the OSD regions had none.
  EXPECT_FALSE(record.verified);
  const auto json = RecordObject(record);
  EXPECT_EQ(json["verified"], false);
  EXPECT_EQ(json["firmware_check"], "verified");
  EXPECT_EQ(json["osd_check"], "written");
  EXPECT_EQ(json["osd_font_file"], osd.files[2]);
  for (const std::string region : {"color", "cmd", "font"}) {
    const std::size_t i = region == "color" ? 0 : region == "cmd" ? 1 : 2;
    EXPECT_EQ(json["osd_" + region + "_sha256"], FileSha256(osd.files[i])) << region;
  }
  // Without this the test would pass just as well if the emulator ignored the corrupt option,
  // since "written" is expected either way.
  EXPECT_NE(backend->Chip(std::size_t{0})->ReadFlash(0x54000, 1).at(0), 0x00);  // the corruption did happen
}

TEST_F(ProductionTruth, EachPartSaysHowFarItGotAndVerifiedIsTheirConjunction) {
  backend->AddBoard(Board("pid=2404,bcd=011f"));              // reads its checksum back
  backend->AddBoard(Board("pid=2207,bcd=011f"));              // no read-back
  backend->AddBoard(Board("pid=2404,bcd=011f,corrupt=10"));   // the read-back disagrees
  backend->AddBoard(Board("pid=2404,bcd=011f,stall=DATA_BYTE"));
  const auto records = RunBatch(Job(std::string(2048, '\x33')));
  // One row per board in the order added. These jobs carry no OSD data, and a check of "none" does
  // not keep the first board from being verified.
  const struct {
    bool passed, verified;
    const char* firmware;
  } expected[] = {{true, true, "verified"}, {true, false, "written"}, {false, false, "failed"}, {false, false, "failed"}};
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].passed, expected[i].passed) << i;
    EXPECT_EQ(records[i].verified, expected[i].verified) << i;
    EXPECT_EQ(records[i].firmwareCheck, expected[i].firmware) << i;
    EXPECT_EQ(records[i].osdCheck, "none") << i;
  }
}

TEST_F(ProductionTruth, ALargeCrc8ImageOn2404RecordsTheChecksumsTheLogShows) {
  const std::string path = backend->AddBoard(Board("pid=2404,bcd=011f"));
  std::string image(0x7FE0, '\0');
  // i * 7 alone repeats every 256 bytes; adding i >> 8 makes each block differ. Byte 0 is 0x00,
  // while byte 256 is 1792 + 1 = 0x701, stored as 0x01.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + (i >> 8));
  const BoardRecord record = RunBatch(Job(image)).at(0);
  ASSERT_TRUE(record.passed) << record.reason;
  EXPECT_TRUE(record.verified);
  // Stays empty if the log has no such line, so a missing line is not taken for a checksum of 0.
  // The prefix is 14 characters long, and stoul stops at the blank after the hex digits.
  std::optional<std::uint32_t> shown;
  for (const auto& line : recorder.logs[path])
    if (line.starts_with("Read the Crc: ")) shown = std::stoul(line.substr(14), nullptr, 16);
  ASSERT_TRUE(shown);
  EXPECT_EQ(record.crcRead, shown);
  EXPECT_EQ(record.crcExpected, shown);  // the CRC8 written at the checksum address
}

TEST_F(ProductionTruth, OsdFilesAreReadOnceAtTheStartAndEmptyOrMissingOnesRefused) {
  std::string error;
  OsdFiles files{{dir.Write("color.txt", "00 1A ff\n7B"), dir.Write("cmd.txt", "0102"), dir.Write("font.txt", "FF")}};
  const auto snapshot = OsdSnapshot::Take(files, error);
  ASSERT_TRUE(snapshot) << error;
  dir.Write("color.txt", "EE");  // changed after the start: the boards still get what was read
  // Blanks and line ends are dropped, while the case of the letters is kept.
  EXPECT_EQ(snapshot->texts[0], "001Aff7B");
  // The font file is compared because it is unchanged; the colour file on disk no longer has the
  // bytes that were hashed.
  EXPECT_EQ(snapshot->sha256[2], FileSha256(files.files[2]));

  // At 304 bytes the name is longer than common file systems allow, and the message must show it
  // shortened.
  const std::string longName = std::string(300, 'n') + ".txt";
  const struct {
    std::string font, says;
  } bad[] = {{(dir.Path() / "gone.txt").string(), "no such file"},
             {dir.Path().string(), "a folder"},
             {dir.Write("blank.txt", " \r\n"), "no OSD data"},
             {(dir.Path() / longName).string(), "...nnn"}};
  for (const auto& [font, says] : bad) {
    // Only the font changes, the other two files stay usable, so the refusal must come from the
    // font.
    files.files[2] = font;
    EXPECT_FALSE(OsdSnapshot::Take(files, error)) << font;
    EXPECT_NE(error.find(says), std::string::npos) << error;
    EXPECT_EQ(error.find(longName), std::string::npos) << error;
  }
}

TEST(ProductionRecordNames, AreKeptAsTheyAreOrEscapedSoTheirBytesCanBeRecovered) {
  // A name is left alone unless it has bytes that are not valid UTF-8 or holds "\x". Then each bad
  // byte becomes \xHH and every backslash is doubled, so a backslash from the name cannot be
  // mistaken for an escape. That is why C:\fw\a.hex stays as it is, but C:\x1\a.hex has both its
  // backslashes doubled.
  const std::pair<std::string, std::string> cases[] = {
      {"/srv/fw/固件.hex", "/srv/fw/固件.hex"},
      {"C:\\fw\\a.hex", "C:\\fw\\a.hex"},
      {"/srv/\xff\xfe.hex", "/srv/\\xFF\\xFE.hex"},
      {"\xe5\x9b.hex", "\\xE5\\x9B.hex"},          // a character cut short
      {"\xed\xa0\x80.hex", "\\xED\\xA0\\x80.hex"},  // a surrogate
      {"C:\\x1\\a.hex", "C:\\\\x1\\\\a.hex"},       // holds "\x" itself: escaped, not mistaken
      {"a\\\xff", "a\\\\\\xFF"}};
  for (const auto& [name, written] : cases) EXPECT_EQ(EscapedName(name), written);
  BoardRecord record;
  record.imageFile = "/srv/\xff.hex";
  // Parsing undoes JSON's own escaping, so the value compared has a single backslash before xFF.
  const auto parsed = nlohmann::json::parse(RecordJson(record));
  EXPECT_EQ(parsed["image_file"], "/srv/\\xFF.hex");
}

TEST_F(ProductionTruth, OsdProgressComesEvery5PercentAndLeftOnlyForBoardsThatArrived) {
  backend->AddBoard(Board("pid=2404,bcd=011f,port=1"));
  const std::string elsewhere = backend->AddBoard(Board("pid=2404,bcd=011f,port=2"));
  Station station(backend, JobWithOsd(std::string(64, '\x11')), recorder);
  // Only the board on port 1 is chosen; a board added without a hub is on Hub_#0001.
  station.StartStation({{"Port_#0001.Hub_#0001"}, std::nullopt});
  // The burn must be over before the board is removed, or the removal would cut it short.
  ASSERT_TRUE(recorder.WaitFinished(1));
  const std::string taken = backend->BoardPaths()[0];
  backend->RemoveBoard(elsewhere);  // never taken: no arrival, so no departure
  backend->RemoveBoard(taken);
  station.Stop();
  station.Wait(nullptr, std::chrono::milliseconds(20));
  EXPECT_EQ(recorder.arrivals, std::vector<std::string>{taken});
  EXPECT_EQ(recorder.departures, std::vector<std::string>{taken});
  const auto& percents = recorder.progress[taken];
  ASSERT_FALSE(percents.empty());
  for (std::size_t i = 0; i < percents.size(); ++i) {
    EXPECT_EQ(percents[i] % 5, 0) << percents[i];
    // A fall from 100 to 0 is fine where the next region starts, so only equal neighbours are
    // refused.
    if (i) {
      EXPECT_NE(percents[i], percents[i - 1]);
    }
  }
  // Firmware and three regions, each at most 0, 5, ..., 100.
  EXPECT_LE(percents.size(), 4u * 21u);
}

TEST_F(ProductionTruth, BoardsOnOnePortNumberOfTwoHubsAreNamedApartAndSoAreTheirTraces) {
  // Same serial number, different products: once one trace file overwrote the other.
  const std::string a = backend->AddBoard(Board("pid=2404,bcd=011f,serial=TWIN,hub=1-2,port=3"));
  const std::string b = backend->AddBoard(Board("pid=8846,bcd=011f,serial=TWIN,hub=1-4,port=3"));
  const std::string c = backend->AddBoard(Board("pid=2404,bcd=011f,hub=1-4-1,port=3"));
  const std::string d = backend->AddBoard(Board("pid=2404,bcd=011f,hub=1-2,port=3"));
  EXPECT_NE(c, d);
  // Uses the same base as Job, so it finds the files the station wrote.
  const auto traceOf = [&](const std::string& path) {
    return test::FileLines(BoardTracePath((dir.Path() / "trace").string(), path));
  };
  Station station(backend, Job(std::string(256, '\x42')), recorder);
  const auto boards = station.PresentBoards();
  ASSERT_EQ(boards.size(), 4u);
  // The first hub number is padded to four digits and the rest of the chain follows as given:
  // 1-4-1 becomes 0001-4-1.
  EXPECT_EQ(boards[0].location, "Port_#0003.Hub_#0001-2");
  EXPECT_EQ(boards[1].location, "Port_#0003.Hub_#0001-4");
  EXPECT_EQ(boards[2].location, "Port_#0003.Hub_#0001-4-1");
  station.RunBatch({boards[0], boards[1]});
  station.Wait(nullptr, std::chrono::milliseconds(20));
  EXPECT_EQ(station.Tally().boards, 2);
  EXPECT_NE(BoardTracePath("t", a), BoardTracePath("t", b));
  EXPECT_GT(traceOf(a).size(), 10u);
  EXPECT_GT(traceOf(b).size(), 10u);
  EXPECT_NE(traceOf(a), traceOf(b));  // product 8846 reads no checksum back
}

TEST_F(ProductionTruth, TheStationsPortChoiceTellsHubsApart) {
  backend->AddBoard(Board("pid=2404,bcd=011f,hub=1-2,port=3"));
  const std::string wanted = backend->AddBoard(Board("pid=2404,bcd=011f,hub=1-4,port=3"));
  Station station(backend, Job(std::string(256, '\x42')), recorder);
  // Both boards sit on port 3, so a match on the port number alone would also take the one on hub
  // 1-2.
  station.StartStation({{"Port_#0003.Hub_#0001-4"}, std::nullopt});
  ASSERT_TRUE(recorder.WaitFinished(1));
  station.Stop();
  station.Wait(nullptr, std::chrono::milliseconds(20));
  EXPECT_EQ(station.Tally().boards, 1);
  EXPECT_EQ(recorder.Records(wanted).size(), 1u);
}

TEST(ProductionTraceNames, ABoardBurntAgainGetsANewFileAndNamesKeepToSafeCharacters) {
  TraceNames names;
  const std::string path = "\\\\?\\usb#vid_2f61&pid_2404#6&2f1c0a01&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
  const std::string first = BoardTracePath("run/trace", path);
  // The name comes from the parts between the # signs: the vendor and product ids, then the
  // instance with each & turned into _. The closing GUID is left out.
  EXPECT_EQ(first, "run/trace.2f61_2404.6_2f1c0a01_0_1");
  // No file is created here, so the suffixes come from what this TraceNames object has already
  // given out.
  EXPECT_EQ(names.Claim(first), first);
  EXPECT_EQ(names.Claim(first), first + ".2");
  EXPECT_EQ(names.Claim(first), first + ".3");
  EXPECT_EQ(BoardTracePath("t", "no hashes"), "t.board");
}

TEST(ProductionShownNames, KeepBothEndsOfALongNameAndWholeCharacters) {
  EXPECT_EQ(ShownName("fw.hex"), "fw.hex");
  // The name is 39 + 3 + 200 + 7 = 249 bytes long. The character fills bytes 39 to 41, so a cut
  // after 40 or 41 bytes would split it.
  const std::string longName = std::string(39, 'a') + "固" + std::string(200, 'b') + "/fw.hex";
  const std::string shown = ShownName(longName);
  EXPECT_LT(shown.size(), 110u);
  EXPECT_TRUE(shown.starts_with(std::string(39, 'a') + "..."));  // the cut character is left out whole
  EXPECT_TRUE(shown.ends_with("b/fw.hex"));
}

}  // namespace
}  // namespace qx
