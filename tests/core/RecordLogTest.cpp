// The records file: each line whole or absent, whatever the disk or other
// programs do to the file.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <winternl.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>

#include "platform/FileAccess.h"
#include "platform/FileLock.h"
#include "records/JournalReader.h"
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

// A writer whose sync fails cuts its line back while holding the journal:
// another writer's line, appended meanwhile, stays, and a reader never
// counts the line that is taken back.
TEST(RecordLogLock, ACutBackNeverTakesAnotherWritersLine) {
  test::TempDir dir;
  const std::string path = Utf8Path(dir.Path() / "j.jsonl");
  RecordLog failing, other;
  std::string error;
  ASSERT_TRUE(failing.Open(path, error)) << error;
  ASSERT_TRUE(other.Open(path, error)) << error;
  JournalReader reader(path);
  ASSERT_TRUE(reader.Open(error)) << error;
  std::future<bool> otherAppend;
  std::future<std::uint64_t> synced;
  failing.SetSync([&](int) {
    otherAppend = std::async(std::launch::async, [&] {
      std::string why;
      return other.Append(Record("OTHER"), why);
    });
    synced = std::async(std::launch::async, [&] { return reader.SyncedSize(); });
    // Without the lock the other line and the reader's size land now.
    otherAppend.wait_for(std::chrono::milliseconds(500));
    errno = EIO;
    return false;
  });
  EXPECT_FALSE(failing.Append(Record("FAILING"), error));
  ASSERT_TRUE(otherAppend.get());
  const std::string text = Contents(path);
  EXPECT_EQ(text.find("FAILING"), std::string::npos) << text;
  EXPECT_NE(text.find("OTHER"), std::string::npos) << text;
  const std::uint64_t seen = synced.get();
  EXPECT_TRUE(seen == 0 || seen == text.size()) << seen;
}

// Two handles on one journal, as two processes have them: the second writer
// waits for the first one's lock.
TEST(RecordLogLock, TwoWritersOfOneJournalExcludeEachOther) {
  test::TempDir dir;
  const std::string path = Utf8Path(dir.Path() / "j.jsonl");
  const int first = OpenForAppending(path), second = OpenForAppending(path);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(LockFileExclusive(first)) << std::strerror(errno);
  auto waiting = std::async(std::launch::async, [&] { return LockFileExclusive(second); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  UnlockFile(first);
  EXPECT_TRUE(waiting.get());
  UnlockFile(second);
  for (const int fd : {first, second}) {
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
  }
}

#ifdef _WIN32
// LockFileEx takes the lock only through a handle that may read or write the
// file's data; Wine does not ask for it, Windows does, so the right itself is
// checked. The handle still may not write at a position: appends land at the end.
TEST(RecordLogLock, TheAppendingHandleHasTheRightTheLockNeeds) {
  test::TempDir dir;
  const int fd = OpenForAppending(Utf8Path(dir.Path() / "j.jsonl"));
  ASSERT_GE(fd, 0);
  using QueryObject = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<QueryObject>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  ASSERT_NE(query, nullptr);
  PUBLIC_OBJECT_BASIC_INFORMATION info{};
  ULONG size = 0;
  ASSERT_EQ(query(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), ObjectBasicInformation, &info, sizeof info, &size), 0);
  EXPECT_NE(info.GrantedAccess & (FILE_READ_DATA | FILE_WRITE_DATA), 0u);
  EXPECT_EQ(info.GrantedAccess & FILE_WRITE_DATA, 0u);
  _close(fd);
}
#endif

}  // namespace
}  // namespace qx
