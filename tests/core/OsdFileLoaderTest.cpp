// OSD data files: what text a file gives, the bytes that text stands for, and
// the files that cannot be read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "osd/OsdFileLoader.h"
#include "protocol/VendorRequest.h"
#include "support/NamedPipe.h"
#include "support/OsdTestSupport.h"

namespace qx {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct LoadCase {
  const char* name;
  std::string content;
  std::string text;
  Bytes bytes;
};

TEST(OsdFileLoader, TextAndBytesOfAFile) {
  using namespace std::string_literals;
  const LoadCase cases[] = {
      {"separators anywhere", "00 1A ff\r\n7B\r\n", "001Aff7B", {0x00, 0x1A, 0xFF, 0x7B}},
      {"odd length", "A B C", "ABC", {0xAB, 0x0C}},
      {"zero byte ends the text", "1234\0 56 78"s, "1234", {0x12, 0x34}},
      {"prefixes and commas", "0x12,0x34", "0x12,0x34", {0x00, 0x12, 0x00, 0x00, 0x04}},
      {"tab, sign, non-digit", "\t5-1G1", "\t5-1G1", {0x05, 0xFF, 0x00}},
      {"bytes beyond ASCII", "\xE4\xB8\xAD" "7f", "\xE4\xB8\xAD" "7f", {0x00, 0x00, 0x0F}},
      {"only separators", " \r\n  \n\r ", "", {}},
      {"empty file", "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchFile file(c.content);
    const OsdFileText loaded = ReadOsdFile(file.Path());
    EXPECT_EQ(loaded.failure, "");
    EXPECT_EQ(loaded.text, c.text);
    EXPECT_EQ(HexTextToBytes(loaded.text), c.bytes);
  }
}

TEST(OsdFileLoader, UnreadablePathsGiveTheReadFailure) {
  test::ScratchFile scratch;
  const std::string missing = scratch.Dir() + "/missing.txt";
  const OsdFileText absent = ReadOsdFile(missing);
  EXPECT_EQ(absent.failure, "读取 " + missing + " 文件失败！" + std::strerror(ENOENT));
  EXPECT_EQ(absent.text, "");

  const OsdFileText folder = ReadOsdFile(scratch.Dir());
  EXPECT_EQ(folder.failure, "读取 " + scratch.Dir() + " 文件失败！" + std::strerror(EISDIR));
  EXPECT_EQ(folder.text, "");

  // A pipe nobody writes to is refused at once instead of hanging the page.
  if (!test::kHasNamedPipes) return;
  const std::string pipe = scratch.Dir() + "/pipe.txt";
  ASSERT_TRUE(test::MakeNamedPipe(pipe));
  const OsdFileText piped = ReadOsdFile(pipe);
  EXPECT_EQ(piped.failure, "读取 " + pipe + " 文件失败！Not a regular file");
  std::filesystem::remove(pipe);
}

TEST(OsdFileLoader, RefusesAHugeFileWithoutReadingIt) {
  test::ScratchFile file;
  // Sparse: all zero bytes, so reading it would give an empty text, not a refusal.
  std::filesystem::resize_file(file.Path(), std::uintmax_t{100} << 20);
  const OsdFileText loaded = ReadOsdFile(file.Path());
  EXPECT_EQ(loaded.text, "");
  EXPECT_EQ(loaded.failure, "读取 " + file.Path() + " 文件失败！File too large (the limit is 64 MiB)");
}

TEST(OsdFileLoader, LargeFileKeepsEveryDigitAcrossReadChunks) {
  // Several read chunks, with CR LF pairs and bytes split across chunk edges.
  std::string content;
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    content += "3 c\r\n";
    expected += "3c";
  }
  test::ScratchFile file(content);
  EXPECT_EQ(ReadOsdFile(file.Path()).text, expected);
}

}  // namespace
}  // namespace qx
