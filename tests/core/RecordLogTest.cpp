// The records file: each line whole or absent, whatever the disk or other
// programs do to the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/FileLock.h"
#include "production/RecordLog.h"
#include "support/FileSizeLimit.h"
#include "support/NamedPipe.h"
#include "support/ProductionTestSupport.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

BoardRecord Record(const std::string& serial, bool passed = true) {
  BoardRecord record;
  record.serial = serial;
  record.boardName = "Port1(6&2f1c0a03)";
  record.passed = passed;
  return record;
}

// Every line parses; the serial numbers in file order.
std::vector<std::string> SerialsIn(const std::string& path) {
  std::vector<std::string> serials;
  for (const auto& line : test::FileLines(path)) {
    const auto object = nlohmann::json::parse(line);  // throws on a torn line
    serials.push_back(object.value("serial", std::string("earlier")));
  }
  return serials;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RecordLogLines, WritesThatFailPartwayLeaveNothingAndLaterOnesLandWhole) {
  if (!test::FileSizeLimit::kAvailable) GTEST_SKIP() << "no file size limit on this platform";
  test::TempDir dir;
  const std::string path = dir.Write("records.jsonl", "{\"earlier\":true}\n");
  const auto before = fs::file_size(path);
  RecordLog log;
  std::string error;
  ASSERT_TRUE(log.Open(path, error)) << error;
  ASSERT_TRUE(log.Append(Record("A"), error)) << error;
  const auto withA = fs::file_size(path);
  {
    // Room for a few bytes of the next line only: the write stops partway.
    test::FileSizeLimit limit(withA + 10);
    ASSERT_TRUE(limit.Active());
    for (const char* serial : {"B", "C"}) {
      EXPECT_FALSE(log.Append(Record(serial), error));
      EXPECT_NE(error.find("cannot write the records file"), std::string::npos) << error;
      EXPECT_EQ(fs::file_size(path), withA) << "a fragment stayed";
    }
  }
  ASSERT_TRUE(log.Append(Record("D"), error)) << error;
  EXPECT_GT(withA, before);
  EXPECT_EQ(SerialsIn(path), (std::vector<std::string>{"earlier", "A", "D"}));
}

TEST(RecordLogLines, ALastLineWithoutItsEndGetsOneBeforeTheNextRecord) {
  test::TempDir dir;
  const std::string path = dir.Write("records.jsonl", "{\"earlier\":true}");
  std::string error;
  for (int run = 0; run < 2; ++run) {
    RecordLog log;
    ASSERT_TRUE(log.Open(path, error)) << error;
    ASSERT_TRUE(log.Append(Record(run ? "B" : "A"), error)) << error;
  }
  EXPECT_EQ(SerialsIn(path), (std::vector<std::string>{"earlier", "A", "B"}));
  EXPECT_EQ(Contents(path).back(), '\n');
  EXPECT_EQ(Contents(path).find("\n\n"), std::string::npos);
}

TEST(RecordLogLines, AFileMovedAwayOrDeletedMidRunIsReplacedByANewOne) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "moved away");
    test::TempDir dir;
    const std::string path = (dir.Path() / "records.jsonl").string();
    const std::string rotated = path + ".1";
    RecordLog log;
    std::string error;
    ASSERT_TRUE(log.Open(path, error)) << error;
    ASSERT_TRUE(log.Append(Record("A"), error)) << error;
    FileIdentity written, atPath;
    ASSERT_TRUE(IdentityOfPath(path, written));
    if (deleted)
      fs::remove(path);
    else
      fs::rename(path, rotated);
    if (deleted && IdentityOfPath(path, atPath) && atPath == written)
      GTEST_SKIP() << "this system keeps a deleted file open to all at its path until its last handle closes";
    ASSERT_TRUE(log.Append(Record("B"), error)) << error;
    ASSERT_TRUE(log.Append(Record("C"), error)) << error;
    EXPECT_EQ(SerialsIn(path), (std::vector<std::string>{"B", "C"}));
    if (!deleted) {
      EXPECT_EQ(SerialsIn(rotated), std::vector<std::string>{"A"});
    }
  }
}

TEST(RecordLogLines, OnlyARegularFileIsOpenedAndNothingBlocks) {
  test::TempDir dir;
  RecordLog log;
  std::string error;
  EXPECT_FALSE(log.Open("", error));
  std::vector<std::string> refused;
#ifndef _WIN32
  refused.push_back("/dev/null");
#endif
  const std::string fifo = (dir.Path() / "fifo").string();
  // Without a reader, opening the FIFO for writing would wait for ever.
  if (test::kHasNamedPipes && test::MakeNamedPipe(fifo)) refused.push_back(fifo);
  for (const auto& path : refused) {
    error.clear();
    EXPECT_FALSE(log.Open(path, error)) << path;
    EXPECT_NE(error.find("cannot write the records file " + path + ": not a regular file"), std::string::npos)
        << error;
  }
}

}  // namespace
}  // namespace qx
