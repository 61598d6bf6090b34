// Firmware and OSD files under the names Windows users type: drive letters,
// backslashes, names outside the ANSI code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <io.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "image/FirmwareLoad.h"
#include "osd/OsdFileLoader.h"
#include "platform/FileAccess.h"
#include "platform/WideText.h"
#include "support/TestSupport.h"

namespace qx {
namespace {

// The folder's path as UTF-8 with a drive letter and backslashes.
std::string Utf8Path(const std::filesystem::path& path) { return Narrow(std::filesystem::absolute(path).wstring()); }

TEST(WindowsFilePaths, NamesOutsideTheCodePageAreOpened) {
  test::TempDir dir;
  const std::string folder = Utf8Path(dir.Path());
  ASSERT_EQ(folder.substr(1, 2), ":\\");
  const std::string name = folder + "\\\xE5\x9B\xBA\xE4\xBB\xB6 \xC3\xBC \xD0\x96.bin";  // 固件 ü Ж.bin
  std::ofstream(NativePath(name), std::ios::binary) << std::string(40, 'A');

  const auto load = LoadFirmwareFile(name);
  ASSERT_EQ(load.outcome, FirmwareLoad::Outcome::kLoaded) << load.message;
  EXPECT_EQ(load.image.bytes.size(), 64u);  // padded to a multiple of 32

  // Forward slashes, as some tools write them.
  std::string forward = name;
  for (char& c : forward)
    if (c == '\\') c = '/';
  EXPECT_EQ(LoadFirmwareFile(forward).outcome, FirmwareLoad::Outcome::kLoaded);
}

TEST(WindowsFilePaths, BinaryFilesKeepTheirLineEnds) {
  test::TempDir dir;
  const std::string osd = Utf8Path(dir.Path()) + "\\osd \xE9\xA2\x9C\xE8\x89\xB2.txt";  // osd 颜色.txt
  std::ofstream(NativePath(osd), std::ios::binary) << "0x12,\r\n0x34\r\n\x1A" << "0x56";  // ^Z is no end of file
  const OsdFileText text = ReadOsdFile(osd);
  EXPECT_EQ(text.failure, "");
  EXPECT_EQ(text.text, "0x12,0x34\x1A" "0x56");
}

TEST(WindowsFilePaths, FoldersAndMissingFilesSayWhatTheyAre) {
  test::TempDir dir;
  const std::string folder = Utf8Path(dir.Path());
  EXPECT_EQ(OpenForReading(folder), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(OpenForReading(folder + "\\none.hex"), -1);
  EXPECT_EQ(errno, ENOENT);
}

// Another process that appended meanwhile moved the end: whatever position a
// writer believes it is at, each record goes after everything already there.
TEST(WindowsFilePaths, AppendsLandAtTheEndWhereverTheWriterStands) {
  test::TempDir dir;
  const std::string path = Utf8Path(dir.Path()) + "\\records.jsonl";
  std::ofstream(NativePath(path), std::ios::binary) << "first\n";
  const int fd = OpenForAppending(path);
  ASSERT_GE(fd, 0);
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  OVERLAPPED atStart{};
  ::DWORD wrote = 0;
  ASSERT_TRUE(WriteFile(file, "second\n", 7, &wrote, &atStart));
  _close(fd);
  std::ostringstream text;
  text << std::ifstream(NativePath(path), std::ios::binary).rdbuf();
  EXPECT_EQ(text.str(), "first\nsecond\n");
  EXPECT_EQ(OpenForAppending(Utf8Path(dir.Path())), -1);
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
}  // namespace qx
