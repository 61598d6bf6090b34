// Reading the chip's version and checksum back into the log.
#include <gtest/gtest.h>

#include <cstdio>

#include "programming/CFWUpdate.h"
#include "programming/Checksums.h"
#include "support/TestSupport.h"

namespace qx {
namespace {

using test::Board;

// Reads the version and checksum back from an emulated chip through CFWUpdate and compares the log
// lines with what the chip holds. The fields set on the page choose how much is read and how it is
// shown. Checksum tests call Program first, because the chip answers over the memory its checksum
// record covers, and then clear the events so that only the read-back is compared. The version
// test needs no programming.
struct ReadRig : test::EmulatedRig {
  explicit ReadRig(const std::string& board) : EmulatedRig({Board(board)}) {}
  // Programs `bytes` from address 0 and writes a checksum record for `memSize`,
  // so that the chip answers GET_CRC over that memory (the first 0x1000 bytes
  // for the sizes used here, whose checksum addresses have six hex digits).
  void Program(const std::string& bytes, int memSize, int crcType) {
    EXPECT_TRUE(page.EraseImageArea());
    for (char c : bytes) EXPECT_TRUE(page.WriteDataByte(static_cast<BYTE>(c)));
    // Set before the checksum is written, since the record is made for this size.
    page.m_nMemSize = memSize;
    EXPECT_TRUE(crcType ? page.WriteCrc32() : page.WriteCrc8());
    page.m_nCrcType = crcType;
  }
  std::vector<std::pair<std::string, std::string>> Events() {
    std::lock_guard l(view.m);
    return view.events;
  }
  // Members are built in this order: waits needs the clock, and page needs both view and waits.
  ManualClock clock;
  CWaits waits{clock};
  test::RecordingFwView view;
  CFWUpdate page{device, view, waits};
};

TEST(ReadBack, VersionLengthFollowsProductAndMarker) {
  struct Case {
    const char* board;
    int marker;
    const char* line;
  };
  // Product 1234 shows three bytes without the marker and five with it; 2202 with the marker and
  // 250a without it show sixteen.
  const Case cases[] = {
      {"pid=1234,version=010aff0203", 0, "FW Version(Chip): 01 0a ff \r\n"},
      {"pid=1234,version=010aff0203", 1, "FW Version(Chip): 01 0a ff 02 03 \r\n"},
      // The chip sends five bytes; the other eleven of the sixteen show as 00.
      {"pid=2202,version=010aff0203", 1, "FW Version(Chip): 01 0a ff 02 03 00 00 00 00 00 00 00 00 00 00 00 \r\n"},
      {"pid=250a,version=00112233445566778899aabbccddeeff", 0,
       "FW Version(Chip): 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    ReadRig rig(c.board);
    rig.page.m_bVerMarker = c.marker;
    rig.view.progress = 40;
    rig.page.OnBnClickedGetFwVer();
    EXPECT_EQ(rig.Events(), (decltype(rig.Events()){{"insert", c.line}}));
    EXPECT_EQ(rig.view.progress, 40);  // read-back lines leave the progress bar alone
  }
}

// Prints the highest byte first: 0x11223344 gives 11 22 33 44.
std::string Hex(const char* format, DWORD v) {
  char text[32];
  std::snprintf(text, sizeof text, format, v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  return text;
}

TEST(ReadBack, Crc32IsMostSignificantFirstAndShownInUpperCase) {
  ReadRig rig("pid=1234");
  // The size is 0x1000 bytes of memory plus the four of the CRC32; the CRC8 test below adds one
  // byte instead.
  rig.Program("\xab\xcd", 0x1004, 1);
  // The checksum covers all 0x1000 bytes, not just the two programmed, so the expected value is
  // computed from the flash itself.
  const auto memory = rig.Chip()->ReadFlash(0, 0x1000);
  const DWORD expected = ComputeCrc32(memory.data(), 0x1000);
  rig.view.events.clear();
  EXPECT_TRUE(rig.page.ReadCrc());
  EXPECT_EQ(rig.page.m_dwCrc32Read, expected);
  EXPECT_EQ(rig.view.LogText(), "Read the Crc: " + Hex("%02X %02X %02X %02X", expected) + "\r\n");
  // Makes sure the checksum has a letter among its digits; otherwise both forms would be equal and
  // the case would go untested.
  EXPECT_NE(rig.view.LogText(), "Read the Crc: " + Hex("%02x %02x %02x %02x", expected) + "\r\n");
}

TEST(ReadBack, Crc8ShowsTheImageCrcWhenTheChipAnswersOverExtendedMemory) {
  struct Case {
    const char* name;
    BYTE largeImage, pid2404;
    bool showsImageCrc;
  };
  const Case cases[] = {
      {"plain", 0, 0, false},
      {"large image on 0x2404", 1, 1, true},
      {"large image, other product", 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadRig rig("pid=1234");
    rig.Program("123456789", 0x1001, 0);
    const auto memory = rig.Chip()->ReadFlash(0, 0x1000);
    const BYTE reply = ComputeCrc8(memory.data(), 0x1000, false);
    rig.view.events.clear();
    rig.page.m_bLargeImage = c.largeImage;
    rig.page.m_bPid2404 = c.pid2404;
    // The alternative CRC is made equal to the chip's answer. With both flags set the log then
    // shows m_byCrc8, here 0x5A, while m_byCrcRead still keeps the answer itself.
    rig.page.m_byCrc8Alt = reply;
    rig.page.m_byCrc8 = 0x5A;
    rig.page.OnBnClickedGetCrc();
    EXPECT_EQ(rig.page.m_byCrcRead, reply);
    char shown[4];
    std::snprintf(shown, sizeof shown, "%02x", c.showsImageCrc ? 0x5A : reply);
    // Unlike the CRC32 line, this one is in lower case and has a blank before the line end.
    EXPECT_EQ(rig.view.LogText(), std::string("Read the Crc: ") + shown + " \r\n");
  }
}

TEST(ReadBack, ButtonsReportAFailedReadAndKeepTheValues) {
  ReadRig rig("pid=1234,stall=GET_CRC");
  rig.page.m_nCrcType = 1;
  rig.page.m_dwCrc32Read = 0x11223344;
  rig.page.OnBnClickedGetCrc();
  // Closed only after the checksum attempt, so that the first failure comes from the stall and the
  // second from the closed device.
  rig.device.Close();
  rig.page.OnBnClickedGetFwVer();
  EXPECT_EQ(rig.Events(), (decltype(rig.Events()){{"insert", "Get Crc fail!\r\n"},
                                                  {"insert", "Get FW Version(Chip) Failed!\r\n"}}));
  EXPECT_EQ(rig.page.m_dwCrc32Read, 0x11223344u);
}

}  // namespace
}  // namespace qx
