// Loading firmware files through the Open button: the image, its padding, the
// data dump, the version line and the refusals.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "image/DataDump.h"
#include "image/HexImage.h"
#include "image/TxtImage.h"
#include "programming/CFWUpdate.h"
#include "protocol/HexPair.h"
#include "support/NamedPipe.h"
#include "support/TestSupport.h"

namespace qx {
namespace {

using Bytes = std::vector<BYTE>;

// One Intel HEX record with its checksum and line break.
std::string Record(unsigned type, unsigned offset, const Bytes& data) {
  // Count, offset high, offset low, type, then the data. The count is one byte, so data may hold
  // at most 255 bytes. Record(0, 4, {9}) gives 01 00 04 00 09 with sum 0E, hence checksum F2 and
  // the text :0100040009F2.
  Bytes raw = {static_cast<BYTE>(data.size()), static_cast<BYTE>(offset >> 8), static_cast<BYTE>(offset),
               static_cast<BYTE>(type)};
  raw.insert(raw.end(), data.begin(), data.end());
  unsigned sum = 0;
  std::string text = ":";
  char pair[3];
  for (BYTE b : raw) {
    sum += b;
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  // The outer mask turns the 0x100 of a zero sum into 00; three digits would not fit the pair
  // buffer.
  std::snprintf(pair, sizeof pair, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return text + pair + "\r\n";
}

const std::string kEnd = ":00000001FF\r\n";

Bytes Counting(std::size_t n, unsigned from = 0) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(from + i);
  return bytes;
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The data records of `bytes` placed at `address`, 32 bytes a record.
std::string DataRecords(unsigned address, const Bytes& bytes) {
  std::string text;
  // The last record takes what is left: 200 bytes give six records of 32 and one of 8. Record
  // keeps 16 bits of the offset, so the whole range must end within 0x10000.
  for (std::size_t i = 0; i < bytes.size(); i += 32) {
    const auto end = bytes.begin() + static_cast<long>(std::min(i + 32, bytes.size()));
    text += Record(0, address + static_cast<unsigned>(i), Bytes(bytes.begin() + static_cast<long>(i), end));
  }
  return text;
}

// A page with a recording view and a directory of its own. Tests load through the Open handler,
// then compare the page's members with what the view was shown.
struct PageRig : test::OfflineFwPage {
  test::TempDir dir;

  void Open(const std::string& path) {
    // Earlier events go first, so Inserted() reports this load alone. The dump and path text are
    // not cleared here, which lets a test see that a refused load left them as they were.
    view.events.clear();
    page.OnBnClickedOpen(path);
  }
  void Open(const std::string& name, const std::string& contents) { Open(dir.Write(name, contents)); }
  // No image and an image of zero bytes both come out empty; a test that must tell them apart
  // looks at m_pImage.
  Bytes Image() const { return page.m_pImage ? *page.m_pImage : Bytes{}; }
  std::vector<std::string> Inserted() const {
    std::vector<std::string> lines;
    for (const auto& [kind, text] : view.events)
      if (kind == "insert") lines.push_back(text);
    return lines;
  }
};

// An image of `length` bytes of 0xFF with `parts` placed over it.
Bytes Expected(std::size_t length, const std::vector<std::pair<std::size_t, Bytes>>& parts) {
  Bytes image(length, 0xFF);
  for (const auto& [at, bytes] : parts) std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(at));
  return image;
}

struct LoadCase {
  const char* name;
  std::string file;
  std::string contents;
  Bytes image;
  // Data length modulo 32 before padding: 100 bytes pad to 128 and leave 4, and a length already
  // divisible by 32 leaves 0.
  int padRemainder;
};

// A type 04 base is shifted by 16 bits: 0001 with offset 0x10 gives 0x10010, and four bytes from
// there end at 0x10014, padded to 0x10020. A type 02 base is multiplied by 16: 1000 with offset 4
// gives 0x10004.
std::vector<LoadCase> LoadCases() {
  const Bytes low = Counting(0x1000), high = Counting(0x20, 0x40);
  // Text input is cut into pieces of two characters: '-1', tab and 5, '+A', 'zZ' become FF, 05,
  // 0A, 00. '00xx' loses its inner 0x once, and the 0x that then closes up is read as the value 0.
  return {
      {"hex gap stays 0xFF and no padding", "gap.hex", DataRecords(0, low) + DataRecords(0x2000, high) + kEnd,
       Expected(0x2020, {{0, low}, {0x2000, high}}), 0},
      {"binary padded to 32", "fw.bin", AsText(Counting(100)), Expected(128, {{0, Counting(100)}}), 4},
      {"text prefixes and separators", "fw.txt", "0x12, 0x34,0X56\r\n0xAB", Expected(32, {{0, {0x12, 0x34, 0x56, 0xAB}}}),
       4},
      {"linear base", "base04.hex", Record(4, 0, {0x00, 0x01}) + Record(0, 0x10, {1, 2, 3, 4}) + kEnd,
       Expected(0x10020, {{0x10010, {1, 2, 3, 4}}}), 0x14},
      {"segment base", "base02.hex", Record(2, 0, {0x10, 0x00}) + Record(0, 4, {9}) + kEnd,
       Expected(0x10020, {{0x10004, {9}}}), 5},
      {"bases reset between records", "bases.hex",
       Record(4, 0, {0, 1}) + Record(0, 0, {7}) + Record(4, 0, {0, 0}) + Record(0, 0, {8}) + kEnd,
       Expected(0x10020, {{0, {8}}, {0x10000, {7}}}), 1},
      // Overlapping records count twice: the length is the data count.
      {"data count beyond highest end", "overlap.hex", Record(0, 0, Counting(16)) + Record(0, 0, Counting(16, 0x80)),
       Expected(32, {{0, Counting(16, 0x80)}}), 0},
      {"lower-case digits", "lower.hex", ":02001000abcd76\r\n" + kEnd, Expected(0x20, {{0x10, {0xAB, 0xCD}}}), 0x12},
      {"spaces and line breaks inside a record", "layout.hex", ": 02 0000 00 1234 B8\r\n:0100\r\n020056A7\n" + kEnd,
       Expected(32, {{0, {0x12, 0x34, 0x56}}}), 3},
      {"text after the end record is not read", "tail.hex", Record(0, 0, {1}) + ":00000001FF\x1A junk\r\n",
       Expected(32, {{0, {1}}}), 1},
      {"empty file", "empty.hex", "", {}, 0},
      {"no end record keeps the last one", "noend.hex", Record(0, 0, {1, 2}) + Record(0, 0x40, {3}),
       Expected(0x60, {{0, {1, 2}}, {0x40, {3}}}), 1},
      {"records after the end are not read", "after.hex", Record(0, 0, {1}) + kEnd + Record(5, 0, {}) + Record(0, 0x100, {2}),
       Expected(32, {{0, {1}}}), 1},
      {"lines with only a colon", "colons.hex", ":\r\n:\r\n" + Record(0, 0, {5}) + ":\r\n" + kEnd, Expected(32, {{0, {5}}}),
       1},
      {"text ends at the first zero byte", "zero.hex", Record(0, 0, {1}) + std::string(1, '\0') + Record(0, 0x100, {2}),
       Expected(32, {{0, {1}}}), 1},
      {"upper-case extension", "FW.HEX", Record(0, 0, {1}), Expected(32, {{0, {1}}}), 1},
      {"mixed-case extension", "fw.Bin", "\x01", Expected(32, {{0, {1}}}), 1},
      {"empty binary", "empty.bin", "", {}, 0},
      {"only a colon", "colon.hex", ":", {}, 0},
      {"odd trailing text digit ignored", "odd.txt", "123", Expected(32, {{0, {0x12}}}), 1},
      {"prefix removal does not repeat", "prefix.txt", "00xx", Expected(32, {{0, {0x00}}}), 1},
      {"pieces read like strtol", "signs.txt", "-1\t5+AzZ", Expected(32, {{0, {0xFF, 0x05, 0x0A, 0x00}}}), 4},
  };
}

TEST(FirmwareLoader, LoadsEachFormat) {
  for (const auto& c : LoadCases()) {
    SCOPED_TRACE(c.name);
    PageRig rig;
    rig.Open(c.file, c.contents);
    EXPECT_TRUE(rig.view.Boxes().empty());
    // An empty file yields an image of length 0, not a missing one, so this holds for those cases
    // as well.
    ASSERT_TRUE(rig.page.m_pImage);
    EXPECT_EQ(rig.Image(), c.image);
    EXPECT_EQ(rig.page.m_nImageLen, static_cast<int>(c.image.size()));
    EXPECT_EQ(rig.page.m_nPadRemainder, c.padRemainder);
    EXPECT_EQ(rig.view.pathText, (rig.dir.Path() / c.file).string());
  }
}

TEST(FirmwareLoader, DataDumpHasSixteenBytesALine) {
  PageRig rig;
  // Seventeen bytes are padded to 32, so a second line holds 10 and fifteen FF. A space follows
  // each byte, and the line break stands between lines, not after the last.
  rig.Open("17.bin", AsText(Counting(17)));
  std::string expected;
  for (int i = 0; i < 16; ++i) expected += std::string("0") + "0123456789ABCDEF"[i] + " ";
  expected += "\r\n10 ";
  for (int i = 0; i < 15; ++i) expected += "FF ";
  EXPECT_EQ(rig.view.dataDump, expected);

  rig.Open("empty.bin", "");
  EXPECT_EQ(rig.view.dataDump, "");
}

// A view that shows only some rows formats them one at a time: the same rows.
TEST(FirmwareLoader, DataDumpRowsOneAtATimeAreTheWholeDumpsRows) {
  // Sizes on both sides of a full row. The images are unpadded, so the last row may be short; 17
  // bytes give (17 + 15) / 16 = 2 rows and 0 bytes give none.
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 32u, 100u}) {
    SCOPED_TRACE(size);
    const Bytes image = Counting(size);
    const std::size_t rows = DataDumpRowCount(size);
    EXPECT_EQ(rows, (size + 15) / 16);
    std::string joined;
    for (std::size_t row = 0; row < rows; ++row) joined += (row ? "\r\n" : "") + FormatDataDumpRow(image, row);
    EXPECT_EQ(joined, FormatDataDump(image));
    EXPECT_EQ(FormatDataDumpRow(image, rows), "");
  }
}

struct VersionCase {
  const char* name;
  Bytes file;
  bool pid8846;
  std::string version;
  // The expected m_bVerMarker: true when the image holds the marker, even with no version byte
  // after it.
  bool marker;
};

Bytes WithBytesAt(std::size_t length, std::size_t at, const Bytes& bytes) {
  Bytes file = Counting(length);
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
  return file;
}

TEST(FirmwareLoader, VersionLine) {
  // The marker is AA 66 AA 66 AA and the version is the five bytes after it; the 6 is there to
  // show that a sixth is not taken.
  const Bytes marked = {0xAA, 0x66, 0xAA, 0x66, 0xAA, 1, 2, 3, 4, 5, 6};
  const Bytes noMarker(0x2000, 0x5A);
  // The marker is looked for first. Without one, product 0x8846 takes the last three bytes of the
  // unpadded data, so 100 counting bytes give 61 62 63; otherwise three bytes at 0x1001 are taken,
  // if the image reaches that far. Data shorter than three bytes is read from its start into the
  // padding.
  const std::vector<VersionCase> cases = {
      {"marker at any offset", WithBytesAt(0x40, 7, marked), false, "01 02 03 04 05", true},
      {"marker wins over product 0x8846", WithBytesAt(0x40, 7, marked), true, "01 02 03 04 05", true},
      {"marker near the end gives fewer bytes", WithBytesAt(32, 25, {0xAA, 0x66, 0xAA, 0x66, 0xAA, 0x11, 0x22}), false,
       "11 22", true},
      {"marker ending the image", WithBytesAt(32, 27, {0xAA, 0x66, 0xAA, 0x66, 0xAA}), false, "", true},
      {"4096 bytes are too short for 0x1001", Bytes(4096, 0x5A), false, "", false},
      {"bytes at 0x1001", WithBytesAt(0x2000, 0x1001, {0x11, 0x22, 0x33}), false, "11 22 33", false},
      {"product 0x8846: end of the unpadded data", Counting(100), true, "61 62 63", false},
      {"product 0x8846 without padding", Counting(96), true, "5D 5E 5F", false},
      {"product 0x8846, data shorter than three bytes", {0x42}, true, "42 FF FF", false},
      {"product 0x8846, empty file", {}, true, "", false},
      {"no marker, no product", noMarker, false, "5A 5A 5A", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageRig rig;
    rig.page.m_bPid8846 = c.pid8846;
    rig.Open("v.bin", AsText(c.file));
    EXPECT_EQ(rig.Inserted(), std::vector<std::string>{"FW Verison (Hex): " + c.version + "\r\n"});
    EXPECT_EQ(rig.page.m_bVerMarker, c.marker ? 1 : 0);
    EXPECT_EQ(rig.view.progress, -1) << "the version line must not reset the progress bar";
  }
}

TEST(FirmwareLoader, LaterLoadWithoutMarkerClearsIt) {
  PageRig rig;
  rig.Open("a.bin", AsText(WithBytesAt(0x40, 0, {0xAA, 0x66, 0xAA, 0x66, 0xAA})));
  EXPECT_EQ(rig.page.m_bVerMarker, 1);
  rig.Open("b.bin", AsText(Counting(0x40)));
  EXPECT_EQ(rig.page.m_bVerMarker, 0);
}

// The page shows what Burn sends: the image kept, and the file it came from.
TEST(FirmwareLoader, OtherExtensionKeepsTheImageAndShowsNoVersion) {
  PageRig rig;
  rig.Open("a.bin", AsText(WithBytesAt(0x40, 0, {0xAA, 0x66, 0xAA, 0x66, 0xAA, 1, 2, 3, 4, 5})));
  const auto before = rig.page.m_pImage;
  const std::string shown = rig.view.dataDump, path = rig.view.pathText;
  // An extension the loader does not read is passed over without a message box. The image stays,
  // but the version line comes out empty and the marker flag falls to 0 although the kept image
  // has a marker.
  rig.Open("notes.dat", "0x12");
  EXPECT_EQ(rig.page.m_pImage, before);
  EXPECT_EQ(rig.view.dataDump, shown);
  EXPECT_EQ(rig.view.pathText, path);
  EXPECT_TRUE(rig.view.Boxes().empty());
  EXPECT_EQ(rig.Inserted(), std::vector<std::string>{"FW Verison (Hex): \r\n"});
  EXPECT_EQ(rig.page.m_bVerMarker, 0);
}

TEST(FirmwareLoader, LargeImageFlagFollowsLengthAndProduct) {
  struct Case {
    bool pid2404;
    std::size_t length;
    BYTE flag;
  };
  // The flag needs m_bPid2404 and at least 0x7FE0 bytes. The length counted is the one before
  // padding: 0x7FDF bytes are padded to 0x7FE0 and still leave the flag at 0.
  for (const auto& c : {Case{true, 0x7FE0, 1}, Case{true, 0x7FDF, 0}, Case{false, 0x8000, 0}}) {
    SCOPED_TRACE(c.length);
    PageRig rig;
    rig.page.m_bPid2404 = c.pid2404;
    // Preset to 1 so that an expected 0 must have been written by the load.
    rig.page.m_bLargeImage = 1;
    rig.Open("l.bin", std::string(c.length, '\0'));
    EXPECT_EQ(rig.page.m_bLargeImage, c.flag);
  }
}

struct RefusalCase {
  const char* name;
  std::function<std::string(const test::TempDir&)> makePath;
  std::function<std::string(const std::string& path)> message;
};

TEST(FirmwareLoader, RefusalsKeepThePreviousImage) {
  const auto fail = [](const char* reason) {
    return [reason](const std::string& path) { return "Read " + path + " File Fail\xEF\xBC\x81" + reason; };
  };
  const auto says = [](const char* text) { return [text](const std::string&) { return std::string(text); }; };
  const auto file = [](const char* name, std::string contents) {
    return [name, contents](const test::TempDir& dir) { return dir.Write(name, contents); };
  };
  // Growing an empty file sets its size without writing the content, which keeps files one byte
  // over the 16 MB and 128 MB limits cheap where the file system supports sparse files.
  const auto sparse = [](const char* name, std::uintmax_t size) {
    return [name, size](const test::TempDir& dir) {
      const auto path = dir.Write(name, "");
      std::filesystem::resize_file(path, size);
      return path;
    };
  };
  // Base 8000 shifted by 16 is 2^31. Base 0100 is 16 MB exactly, so the single byte placed there
  // makes the image one byte too long.
  std::vector<RefusalCase> cases = {
      {"unknown record type", file("t5.hex", Record(0, 0, {1}) + Record(5, 0, {0, 0, 0, 0}) + kEnd),
       says("The file format is incorrect!")},
      {"address reaching 2^31", file("far.hex", Record(4, 0, {0x80, 0x00}) + Record(0, 0, {1}) + kEnd),
       says("The file format is incorrect!")},
      {"overlong base", file("base.hex", Record(4, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}) + Record(0, 0, {1}) + kEnd),
       says("The file format is incorrect!")},
      {"image over 16 MB", file("big.hex", Record(4, 0, {0x01, 0x00}) + Record(0, 0, {1}) + kEnd),
       says("The image is larger than 16 MB!")},
      {"binary over 16 MB", sparse("big.bin", (16u << 20) + 1), says("The image is larger than 16 MB!")},
      {"text file over the read limit", sparse("big.txt", (128u << 20) + 1), says("The file is too large!")},
      {"missing file", [](const test::TempDir& dir) { return (dir.Path() / "none.hex").string(); },
       fail("No such file or directory")},
      {"directory", [](const test::TempDir& dir) {
         // The folder carries a .hex ending so that its name alone does not get it passed over.
         const auto path = dir.Path() / "folder.hex";
         std::filesystem::create_directory(path);
         return path.string();
       },
       fail("Is a directory")},
      {"named pipe", [](const test::TempDir& dir) {
         // Opening a pipe to read waits for a writer, and there is none here: the loader has to
         // refuse it by its file type or the test would hang.
         const auto path = (dir.Path() / "pipe.hex").string();
         test::MakeNamedPipe(path);
         return path;
       },
       fail("Not a regular file")},
      {"cancelled dialog", [](const test::TempDir&) { return std::string(); }, fail("No such file or directory")},
  };
  if (!test::kHasNamedPipes) std::erase_if(cases, [](const RefusalCase& c) { return c.name == std::string("named pipe"); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageRig rig;
    rig.Open("good.bin", AsText(WithBytesAt(0x40, 0, {0xAA, 0x66, 0xAA, 0x66, 0xAA, 1, 2, 3, 4, 5})));
    rig.page.m_bPid2404 = 1;
    rig.page.m_bLargeImage = 1;
    const auto before = rig.page.m_pImage;
    const std::string shown = rig.view.dataDump, loadedFrom = rig.view.pathText;
    const auto path = c.makePath(rig.dir);
    rig.Open(path);
    EXPECT_EQ(rig.view.Boxes(), std::vector<std::string>{c.message(path)});
    EXPECT_EQ(rig.page.m_pImage, before);
    EXPECT_EQ(rig.page.m_nImageLen, 0x40);
    EXPECT_EQ(rig.page.m_nPadRemainder, 0);
    EXPECT_EQ(rig.page.m_bVerMarker, 1);
    // The preset 1 is gone: the flag ends up fitting the kept image, which is 0x40 bytes long.
    EXPECT_EQ(rig.page.m_bLargeImage, 0);
    // The page shows what Burn sends: the image kept, and the file it came from.
    EXPECT_EQ(rig.view.dataDump, shown);
    EXPECT_EQ(rig.view.pathText, loadedFrom);
    EXPECT_TRUE(rig.Inserted().empty());
  }
}

// A damaged HEX file is refused like an unknown record type, and the log names
// the first damaged record by its line.
TEST(FirmwareLoader, DamagedHexIsRefusedNamingTheRecord) {
  const std::string good = Record(4, 0, {0, 0}) + Record(0, 0, Counting(16)) + Record(0, 0x10, Counting(16, 0x10));
  std::string truncated = good + Record(0, 0x20, Counting(16, 0x20));
  // The last record is a colon, 42 digits and a line break, 45 characters; without nine of them
  // the colon and 35 digits remain.
  truncated.resize(truncated.size() - 9);
  std::string badSum = good + kEnd;
  // The search finds the third record, and one character back is the last checksum digit of the
  // second. The XOR turns 78 into 79.
  badSum[badSum.find("\r\n:1000100") - 1] ^= 1;  // the first data record's checksum
  std::string flipped = good + kEnd;
  // Position 12 is the second digit of the second data byte, so 11 becomes 10. The sum drops by
  // one and the checksum needed rises from 68 to 69.
  flipped[flipped.find(":1000100") + 12] = flipped[flipped.find(":1000100") + 12] == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::string contents;
    std::string fault;
  };
  // In the plain text and the random bytes the second character is named: the first is passed
  // over, standing where the colon would be. A split record goes by the line it starts on, and
  // blank lines count. 0x7FFF0000 + 0xFFF0 + 16 bytes ends at 2^31.
  const std::vector<Case> cases = {
      {"cut off inside a record", truncated, "line 4: the record is cut short (35 of the 42 digits its byte count 10 demands)"},
      {"cut off inside the byte count", good + ":1", "line 4: the record is cut short"},
      {"wrong checksum", badSum, "line 2: wrong checksum 79 (the record's bytes need 78)"},
      {"a data digit changed", flipped, "line 3: wrong checksum 68 (the record's bytes need 69)"},
      {"a plain text file", "This is not an Intel HEX file.\n", "line 1: 'h' is not a hexadecimal digit"},
      {"a letter that is not a digit", good + ":0200000012G4B8\r\n" + kEnd, "line 4: 'G' is not a hexadecimal digit"},
      {"a tab", good + ":02000000\t1234B8\r\n", "line 4: byte 0x09 is not a hexadecimal digit"},
      {"a record longer than its count", good + ":01000000123456\r\n", "line 4: the record has 14 digits, its byte count 01 says 12"},
      {"an odd digit left over", good + ":0000000000F\r\n", "line 4: the record has 11 digits, its byte count 00 says 10"},
      {"a record type it does not read", good + Record(5, 0, {0, 0, 0, 0}), "line 4: record type 05 is not one the loader reads"},
      {"data beyond 2^31", Record(4, 0, {0x7F, 0xFF}) + Record(0, 0xFFF0, Counting(16)), "line 2: data beyond the largest address an image can hold"},
      {"counted from a leading blank line", "\r\n\r\n" + good + ":00000001FE\r\n", "line 6: wrong checksum FE (the record's bytes need FF)"},
      {"a record split over lines keeps its first line", ":02000000\r\n1234B9\r\n" + kEnd, "line 1: wrong checksum B9 (the record's bytes need B8)"},
      {"random bytes", std::string("\x8F\x12:\xC3\x00", 5), "line 1: byte 0x12 is not a hexadecimal digit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageRig rig;
    rig.Open("good.bin", AsText(Counting(0x40)));
    const auto before = rig.page.m_pImage;
    const std::string shown = rig.view.dataDump;
    const auto path = rig.dir.Write("damaged.hex", c.contents);
    rig.Open(path);
    EXPECT_EQ(rig.view.Boxes(), std::vector<std::string>{"The file format is incorrect!"});
    EXPECT_EQ(rig.view.Faults(), std::vector<std::string>{path + ": " + c.fault + "\r\n"});
    EXPECT_EQ(rig.page.m_pImage, before);
    EXPECT_EQ(rig.page.m_nImageLen, 0x40);
    EXPECT_EQ(rig.view.dataDump, shown);
    EXPECT_TRUE(rig.Inserted().empty());
  }
}

// Files written by srec_cat and objcopy (tests/data/hex/make.sh) give the
// image of the binary they were made from, at its address.
TEST(FirmwareLoader, LoadsWhatTheToolchainsWrite) {
  const std::string dir = std::string(QX_TEST_DATA_DIR) + "/hex/";
  PageRig rig;
  rig.Open(dir + "firmware.bin");
  // The loaded binary is padded to 0x1FA0; cut back to 0x1F9D, the bytes serve as the reference
  // for both addresses.
  Bytes firmware = rig.Image();
  firmware.resize(0x1F9D);
  const Bytes at0 = Expected(0x1FA0, {{0, firmware}});
  // 0xF800 + 0x1F9D = 0x1179D crosses 0x10000, beyond the reach of a 16-bit offset, so these files
  // need a base record. Both images leave remainder 0x1D.
  const Bytes atF800 = Expected(0x117A0, {{0xF800, firmware}});
  for (const auto& [name, image] : std::vector<std::pair<std::string, Bytes>>{
           {"srec-0.hex", at0}, {"objcopy-0.hex", at0}, {"srec-f800.hex", atF800}, {"objcopy-f800.hex", atF800}}) {
    SCOPED_TRACE(name);
    rig.Open(dir + name);
    EXPECT_TRUE(rig.view.Boxes().empty());
    EXPECT_EQ(rig.Image(), image);
    EXPECT_EQ(rig.page.m_nPadRemainder, 0x1D);
    EXPECT_EQ(rig.Inserted(), std::vector<std::string>{"FW Verison (Hex): 01 02 03 04 05\r\n"});
  }
}

// Records after the end-of-file record are never checked, damaged or not.
TEST(FirmwareLoader, DamageAfterTheEndRecordIsNotRead) {
  PageRig rig;
  rig.Open("after.hex", Record(0, 0, {7}) + kEnd + ":10000000garbage\r\n:0400");
  EXPECT_TRUE(rig.view.Boxes().empty());
  EXPECT_EQ(rig.Image(), Expected(32, {{0, {7}}}));
}

TEST(PairConversion, MatchesTheStandardConversion) {
  // strtol is the reference; the casts reduce a negative result to its low byte, so '-1' becomes
  // FF.
  auto expected = [](const std::string& piece) {
    return static_cast<BYTE>(static_cast<unsigned long>(std::strtol(piece.c_str(), nullptr, 16)) & 0xFF);
  };
  EXPECT_EQ(PairToByte("", 0), 0);
  // Starts at 1, since a zero character would end the text strtol sees. Both loops together try
  // 65,280 pieces: 255 single characters and 255 times 255 pairs.
  for (int a = 1; a < 256; ++a) {
    const char first = static_cast<char>(a);
    ASSERT_EQ(PairToByte(&first, 1), expected(std::string(1, first))) << a;
    for (int b = 1; b < 256; ++b) {
      const char piece[2] = {first, static_cast<char>(b)};
      ASSERT_EQ(PairToByte(piece, 2), expected(std::string(piece, 2))) << a << " " << b;
    }
  }
}

// Damaged and random input: never a crash, never more than the cap, always a
// padded image or a message.
TEST(FirmwareLoader, SurvivesDamagedInput) {
  // A fixed seed repeats the same 3,000 inputs on each run, so a failure can be reproduced.
  std::mt19937 random(12345);
  const std::string valid = Record(4, 0, {0, 1}) + DataRecords(0x20, Counting(200)) + kEnd;
  const std::string alphabet = ":0123456789ABCDEFabcdefxX\r\n ,-+\t";
  for (int round = 0; round < 3000; ++round) {
    std::string text = valid;
    if (round % 3 == 0) {
      text.resize(random() % 300);
      // Values 1 to 255: a zero byte would end the text early.
      for (char& c : text) c = static_cast<char>(random() % 255 + 1);
    } else if (round % 3 == 1) {
      for (int flips = 0; flips < 4; ++flips) text[random() % text.size()] = alphabet[random() % alphabet.size()];
    } else {
      text.resize(random() % text.size());
    }
    const std::function<ImageParseResult(std::span<char>)> parsers[] = {
        [](std::span<char> t) { return ParseHexImage(t); }, &ParseTxtImage};
    for (const auto& parse : parsers) {
      // Parsers get a writable span, so each works on its own copy and the second still sees the
      // original text.
      std::string copy = text;
      const auto result = parse(copy);
      // Exactly one of the two: an image with no error, or an error with no image.
      ASSERT_NE(result.image.has_value(), !result.error.empty());
      if (result.image) {
        ASSERT_LE(result.image->bytes.size(), kMaxImageBytes + 31);
        ASSERT_EQ(result.image->bytes.size() % 32, 0u);
      }
    }
  }
}

}  // namespace
}  // namespace qx
