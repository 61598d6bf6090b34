// Job files: a job with OSD files copied to another folder and burnt there by
// a station, files changed after the check, and the shift's figures.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "common/Sha256.h"
#include "production/JobFile.h"
#include "production/ShiftFigures.h"
#include "production/Station.h"
#include "support/ProductionTestSupport.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using test::Board;

const std::string kBoard = "pid=2404,bcd=011f,version=0102030405";
// The byte sequence that the job check looks for in a firmware image.
const std::string kMarker = "\xAA\x66\xAA\x66\xAA";

// Turns OSD text into the bytes expected in flash. Whatever is not a hex digit is skipped, so "01
// 02\r\n03" gives 01, 02, 03, and an odd digit at the end is dropped.
std::vector<std::uint8_t> HexBytes(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Lays out a job's folder with its firmware and three OSD files. The folder is one level below the
// temporary one, which leaves room beside it for a copy and for a file outside the job.
struct JobFixture : ::testing::Test {
  test::TempDir dir;
  fs::path line = dir.Path() / "line";
  std::string cmdText = "0102030405060708 090a0b0c0d0e0f10\r\n1112131415161718";

  JobFixture() {
    fs::create_directory(line);
    // 512 + 5 + 507 = 1024 bytes, with the marker in the middle.
    Write("fw.bin", std::string(512, '\x5a') + kMarker + std::string(507, '\x5a'));
    Write("color.txt", "A1B2C3D4");
    Write("cmd.txt", cmdText);
    Write("font.txt", "00FF00FF00FF");
  }
  void Write(const std::string& name, const std::string& text) const {
    // Binary mode keeps the "\r\n" in the command text as written. The stream is a temporary, so
    // the file is closed before the next statement reads it.
    std::ofstream(line / name, std::ios::binary) << text;
  }
  // Saves a complete job as line3.qxjob and returns it for comparison. The files must exist first,
  // because the descriptions are dereferenced directly. Tests that change a file afterwards leave
  // the job with the old hash.
  JobFile SavedJob() {
    JobFile job;
    job.name = "Line 3";
    job.version = "rev B";
    job.options.crcIndex = 1;
    std::string error;
    job.firmware = *DescribeJobFile((line / "fw.bin").string(), line.string(), error);
    const char* names[] = {"color.txt", "cmd.txt", "font.txt"};
    const char* addresses[] = {"54000", "61000", "68000"};
    std::array<JobOsdFile, 3> osd;
    // The order is color, cmd, font, so index 2 is the font file in later tests. Addresses are hex
    // text: "61000" is read back from flash at 0x61000.
    for (int i = 0; i < 3; ++i) osd[i] = {*DescribeJobFile((line / names[i]).string(), line.string(), error), addresses[i]};
    job.osd = osd;
    EXPECT_TRUE(SaveJobFile(job, (line / "line3.qxjob").string(), error)) << error;
    return job;
  }
};

TEST_F(JobFixture, AJobCopiedWithItsFilesIsBurntThereByAStationEachRecordNamingIt) {
  const JobFile saved = SavedJob();
  const fs::path copy = dir.Path() / "elsewhere";
  fs::copy(line, copy, fs::copy_options::recursive);
  // With the original folder gone, a path that still pointed there could not be opened.
  fs::remove_all(line);

  std::string error;
  const auto job = LoadJobFile((copy / "line3.qxjob").string(), error);
  ASSERT_TRUE(job) << error;
  EXPECT_EQ(job->sha256, saved.sha256);
  EXPECT_TRUE(CheckJobFiles(*job).empty());
  BurnJob burn;
  ASSERT_TRUE(MakeBurnJob(*job, burn, error)) << error;
  // The burn's delays run on a manual clock instead of real time.
  burn.makeClock = [] { return std::make_unique<ManualClock>(); };

  auto backend = std::make_shared<EmulatedBackend>();
  for (int i = 0; i < 2; ++i) backend->AddBoard(Board(kBoard));
  test::ProductionRecorder recorder;
  {
    // The job is moved into the station, so burn must not be used again in this test. The block
    // ends the station before the records are read, while the backend and recorder outlive it.
    Station station(backend, std::move(burn), recorder);
    station.RunBatch(station.PresentBoards());
    // RunBatch is followed by a wait because the tally and the records are complete only when the
    // boards are done.
    station.Wait(nullptr, std::chrono::milliseconds(10));
    EXPECT_EQ(station.Tally().passed, 2);
  }
  const auto cmd = HexBytes(cmdText);
  for (const auto& path : backend->BoardPaths()) {
    const auto records = recorder.Records(path);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].jobName, "Line 3");
    EXPECT_EQ(records[0].jobSha256, saved.sha256);
    EXPECT_EQ(records[0].jobVersion, "rev B");
    EXPECT_EQ(records[0].imageVersionMarker, std::optional<bool>(true));
    EXPECT_EQ(records[0].crcType, "crc32");
    // The record names the file in the copied folder, not the path the job was saved from.
    EXPECT_EQ(records[0].imageFile, (copy / "fw.bin").string());
    // Flash holds the 24 decoded bytes, without the spaces and line break of the text file.
    EXPECT_EQ(backend->Chip(path)->ReadFlash(0x61000, static_cast<std::uint32_t>(cmd.size())), cmd);
  }
}

TEST_F(JobFixture, AFileChangedAfterTheCheckIsRefusedWhenItIsCopiedForTheBurn) {
  SavedJob();
  std::string error;
  const auto job = LoadJobFile((line / "line3.qxjob").string(), error);
  ASSERT_TRUE(job) << error;
  ASSERT_TRUE(CheckJobFiles(*job).empty());
  // Only the last digit differs and the length stays the same, so it takes the hash to notice the
  // change.
  Write("font.txt", "00FF00FF00FE");
  BurnJob burn;
  // The earlier clean check does not count: MakeBurnJob compares the hashes again.
  EXPECT_FALSE(MakeBurnJob(*job, burn, error));
  EXPECT_NE(error.find((line / "font.txt").string() + ": SHA-256 is "), std::string::npos) << error;
  const auto mismatches = CheckJobFiles(*job);
  ASSERT_EQ(mismatches.size(), 1u);
  EXPECT_EQ(mismatches[0].expected, job->osd->at(2).ref.sha256);
  EXPECT_NE(mismatches[0].actual, mismatches[0].expected);
}

// The saved job's text with one change, written as the job file, then loaded.
struct JobTextFixture : JobFixture {
  // Saves a new job on every call, so one case's change does not carry over into the next.
  std::string Load(const std::function<void(nlohmann::ordered_json&)>& change) {
    SavedJob();
    std::ifstream in(line / "line3.qxjob");
    auto text = nlohmann::ordered_json::parse(in);
    change(text);
    return LoadText(text.dump(2));
  }
  // Returns "loaded" or the error text, so a case can state either outcome as one expected string.
  // Taking raw text also allows input that a JSON object could not hold.
  std::string LoadText(const std::string& text) {
    Write("line3.qxjob", text);
    std::string error;
    const auto job = LoadJobFile((line / "line3.qxjob").string(), error);
    return job ? "loaded" : error;
  }
};

TEST_F(JobTextFixture, RefusesWhatTheBurnWouldMisreadNamingTheKeyAndNeverThePassword) {
  using Change = std::function<void(nlohmann::ordered_json&)>;
  // The expected text is a part of the message, so a message may say more. A records name with a
  // folder in it is refused even if that folder lies inside the job's. The database password is
  // caught in both the URL and the key=value form. The last two cases must load: a location
  // written in words, and a hash in capital letters.
  const std::vector<std::pair<Change, std::string>> cases = {
      {[](auto& j) { j["memroy"] = "32K"; }, "unknown key \"memroy\" (did you mean \"memory\"?)"},
      {[](auto& j) { j["firmware"]["sha265"] = "x"; }, "unknown key \"firmware.sha265\" (did you mean \"firmware.sha256\"?)"},
      {[](auto& j) { j["osd"]["font"]["adress"] = "68000"; }, "unknown key \"osd.font.adress\""},
      {[](auto& j) { j["ports"] = {"Port_#0003.Hub_#0001", "Port1"}; }, "key \"ports\": expected a location such as"},
      {[](auto& j) { j["records"] = "../.bashrc"; }, "key \"records\" must be a file name in the job's folder"},
      {[](auto& j) { j["records"] = "/home/op/.profile"; }, "key \"records\" must be a file name"},
      {[](auto& j) { j["records"] = "logs/line3.jsonl"; }, "key \"records\" must be a file name"},
      {[](auto& j) { j["database"] = "postgresql://station:s3cret@db/production"; }, "key \"database\" holds a password"},
      {[](auto& j) { j["database"] = "host=db dbname=production password=s3cret"; }, "key \"database\" holds a password"},
      {[](auto& j) { j["firmware"]["version_marker"] = "no"; }, "key \"firmware.version_marker\" must be true or false"},
      {[](auto& j) { j["ports"] = {"hub 1 port 3"}; j["records"] = "line3.jsonl"; j["version"] = "B"; }, "loaded"},
      {[](auto& j) {
         std::string sha = j["firmware"]["sha256"];
         // The cast matters because toupper is undefined for negative char values.
         for (char& c : sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         j["firmware"]["sha256"] = sha;
       }, "loaded"},
  };
  for (const auto& [change, expected] : cases) {
    const std::string result = Load(change);
    EXPECT_NE(result.find(expected), std::string::npos) << result;
    // The error may name the key, but must not repeat the secret it found there.
    EXPECT_EQ(result.find("s3cret"), std::string::npos) << result;
  }
  // Given as text because a parsed object keeps one value per key, so the duplicate would be lost
  // before saving.
  EXPECT_NE(LoadText("{\"format_version\": 1,\n  \"name\": \"a\",\n  \"name\": \"b\"}").find("key \"name\" is given twice"),
            std::string::npos);
  const std::string malformed = LoadText("{\"format_version\": 1,\n  \"name\": ,\n}");
  // The column is that of the stray comma: two spaces, six characters of "name" with its quotes, a
  // colon and a space put it at 11.
  EXPECT_NE(malformed.find("not a job file (malformed JSON at line 2, column 11"), std::string::npos) << malformed;
}

TEST_F(JobFixture, AJobsFilesAreJudgedAsTheBurnJudgesThem) {
  JobFile job = SavedJob();
  // Checks the job again at each call and joins the problems into one text; since it captures by
  // reference, it sees later changes to the job and its files.
  const auto problems = [&] {
    std::string all;
    for (const auto& mismatch : CheckJobFiles(job)) all += mismatch.problem + "\n";
    return all;
  };
  const auto describe = [&](const std::string& name) {
    std::string error;
    return *DescribeJobFile((line / name).string(), line.string(), error);
  };
  // A file that is not firmware at all, one without the version marker, and OSD data that is none.
  Write("fw.bin", std::string(1024, '\x5a'));
  // Describing the file again brings the hash up to date, so the missing marker is what is left to
  // complain about.
  job.firmware = describe("fw.bin");
  EXPECT_NE(problems().find("no version marker (AA 66 AA 66 AA)"), std::string::npos) << problems();
  BurnJob burn;
  std::string error;
  EXPECT_FALSE(MakeBurnJob(job, burn, error));
  EXPECT_NE(error.find("no version marker"), std::string::npos) << error;
  // The marker is required unless the job says there is none; then the same file passes and the
  // burn carries false on to its records.
  job.firmwareVersionMarker = false;  // the job says so: burnt, and its records say so
  EXPECT_EQ(problems(), "");
  ASSERT_TRUE(MakeBurnJob(job, burn, error)) << error;
  EXPECT_EQ(burn.imageVersionMarker, std::optional<bool>(false));
  // Hex digits alone are not enough: the leading colon makes this something other than OSD data,
  // even though its new hash matches.
  Write("color.txt", ":10000000A1B2C3D4\n");
  (*job.osd)[0].ref = describe("color.txt");
  EXPECT_NE(problems().find("color.txt: not OSD data"), std::string::npos) << problems();
  EXPECT_FALSE(MakeBurnJob(job, burn, error));
  EXPECT_NE(error.find("color.txt: not OSD data"), std::string::npos) << error;
  // Puts the valid content back before the link is tried.
  Write("color.txt", "A1B2C3D4");

#ifndef _WIN32
  // A symbolic link in the job's folder that leads out of it.
  Write("../outside.bin", std::string(512, '\x11') + kMarker);
  // The link takes the firmware's name inside the folder, so the name looks right and only
  // following it shows where the file really is.
  fs::remove(line / "fw.bin");
  fs::create_symlink(dir.Path() / "outside.bin", line / "fw.bin");
  const std::string outside = std::string(512, '\x11') + kMarker;
  // Set by hand, because DescribeJobFile refuses the link. With the hash of the outside file in
  // place, its location is the reason for the refusal and not a mismatch.
  job.firmware.sha256 = Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(outside.data()), outside.size()));
  EXPECT_NE(problems().find("outside the job's folder"), std::string::npos) << problems();
  EXPECT_FALSE(MakeBurnJob(job, burn, error));
  EXPECT_NE(error.find("outside the job's folder"), std::string::npos) << error;
  EXPECT_FALSE(DescribeJobFile((line / "fw.bin").string(), line.string(), error));
  EXPECT_NE(error.find("outside the job's folder"), std::string::npos) << error;
#endif
}

// Gives the path below the job's folder, or an empty name and an error when the file lies
// elsewhere.
TEST(JobRelativeName, KeepsFilesInsideTheJobsFolder) {
  std::string error;
  EXPECT_EQ(JobRelativeName("/line/sub/fw.hex", "/line", error), "sub/fw.hex");
  EXPECT_EQ(JobRelativeName("/other/fw.hex", "/line", error), "");
  EXPECT_NE(error.find("outside the job's folder"), std::string::npos);
}

TEST(ShiftFigures, CountsYieldRateReasonsAndIntervalsFromTheRecords) {
  const auto start = *RecordTimePoint("2026-12-17T08:00:00Z");
  // Fills in just the three fields these figures are checked on: time, result and reason.
  auto record = [](const char* time, bool passed, const char* reason) {
    BoardRecord r;
    r.time = time;
    r.passed = passed;
    r.reason = reason;
    return r;
  };
  // Five boards within a ten-minute shift. The third is stamped exactly at minute three, a
  // boundary between two intervals, and the last two share one time.
  const std::vector<BoardRecord> records = {
      record("2026-12-17T08:00:20Z", true, ""), record("2026-12-17T08:01:10Z", false, "FW Write Aborted!"),
      record("2026-12-17T08:03:00Z", true, ""), record("2026-12-17T08:09:59Z", false, "Memory Size MisMatch!"),
      record("2026-12-17T08:09:59Z", false, "FW Write Aborted!")};
  const ShiftFigures figures = FiguresOfRecords(records, start, start + std::chrono::minutes(10));
  EXPECT_EQ(figures.boards, 5);
  EXPECT_EQ(figures.passed, 2);
  EXPECT_EQ(figures.failed, 3);
  // 2 of 5 passed gives 40 percent, and 5 boards in 10 minutes make 30 an hour, so failed boards
  // count towards the rate.
  EXPECT_DOUBLE_EQ(figures.yieldPercent, 40.0);
  EXPECT_DOUBLE_EQ(figures.boardsPerHour, 30.0);
  EXPECT_EQ(figures.intervalLength, std::chrono::seconds(60));
  // Ten minutes in steps of 60 seconds.
  ASSERT_EQ(figures.intervals.size(), 10u);
  EXPECT_EQ(figures.intervals[0].passed, 1);
  EXPECT_EQ(figures.intervals[1].failed, 1);
  // A board on the boundary belongs to the interval that starts there, not to the one that ends.
  EXPECT_EQ(figures.intervals[3].passed, 1);
  EXPECT_EQ(figures.intervals[9].failed, 2);
  // Equal reasons are added up and passed boards contribute none; the comparison also fixes the
  // order, with the more frequent reason first.
  const std::vector<std::pair<std::string, int>> reasons = {{"FW Write Aborted!", 2}, {"Memory Size MisMatch!", 1}};
  EXPECT_EQ(figures.failureReasons, reasons);
  // A month of 13 yields no time point rather than rolling over into the next year.
  EXPECT_FALSE(RecordTimePoint("2026-13-01T00:00:00Z"));
}

}  // namespace
}  // namespace qx
