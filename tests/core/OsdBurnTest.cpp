// Burning the three OSD regions into an emulated chip, checked from its flash,
// the control-transfer trace and what the page shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "support/OsdTestSupport.h"

namespace qx {
namespace {

using test::OsdRig;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// The helpers build the expected control-transfer trace as text, from single bytes up to a whole
// padded stream with its pause. The tests either load the fixtures and press Burn or stream a text
// directly, then compare. Regions are burned in the order colour, command, font, and a failure in
// one keeps the later ones from starting. That is why the log together with the number of erase
// requests shows where a chain ended.
const std::string kAllDone =
    "Osd Color Flash Burn Done!\r\nOsd Cmd Flash Burn Done!\r\nOsd Font Flash Burn Done!\r\n";

// Two digits and the terminating null fill the three characters exactly; the mask keeps a wider
// value from needing more.
std::string Hex2(unsigned byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", byte & 0xFF);
  return text;
}

std::string EraseLine(unsigned byte) { return "out 00aaaa00" + Hex2(byte) + "000000 ok"; }
std::string DataLine(unsigned byte) { return "out 00aabb00" + Hex2(byte) + "000000 ok"; }

// The trace of a data stream: one request a byte, and the one pause after the 32nd.
Lines StreamTrace(const Bytes& sent) {
  Lines lines;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    lines.push_back(DataLine(sent[i]));
    if (i + 1 == 32) lines.push_back("sleep 500");
  }
  return lines;
}

// 0xFF is the value the stream pads its last chunk with. The total must not be below the size of
// the data, or resize would cut bytes off.
Bytes Filled(Bytes data, std::size_t total) {
  data.resize(total, 0xFF);
  return data;
}

// The bytes run 1, 2, 3 and so on, so a lost or swapped one shows up. The cast wraps at 256, which
// gives 0.
Bytes Counting(int count) {
  Bytes bytes(count);
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  return bytes;
}

std::string HexText(const Bytes& bytes) {
  std::string text;
  for (auto b : bytes) text += Hex2(b);
  return text;
}

Lines EraseLines(const Lines& trace) {
  Lines erases;
  // Searching backwards from position 0 can match only at the start of the line, which makes this
  // a prefix test.
  std::copy_if(trace.begin(), trace.end(), std::back_inserter(erases),
               [](const std::string& l) { return l.rfind("out 00aaaa", 0) == 0; });
  return erases;
}

TEST(OsdBurn, BurnsTheThreeRegionsAtTheDefaultAddresses) {
  OsdRig rig;
  rig.LoadFixtures();
  EXPECT_TRUE(rig.page.OnBnClickedBurn());

  EXPECT_EQ(rig.view.log, kAllDone);
  EXPECT_TRUE(rig.view.boxes.empty());
  EXPECT_EQ(rig.Chip()->ReadFlash(0x54000, 32), Filled({0x00, 0x1A, 0xFF, 0x7B}, 32));
  EXPECT_EQ(rig.Chip()->ReadFlash(0x60000, 64), Filled(Counting(33), 64));
  EXPECT_EQ(rig.Chip()->ReadFlash(0x68000, 32), Filled({0xAB, 0x0C}, 32));

  const Lines trace = rig.trace.Lines();
  // Each address goes out as three requests, high byte first: 0x54000 is 05 40 00, 0x60000 is 06
  // 00 00 and 0x68000 is 06 80 00.
  EXPECT_EQ(EraseLines(trace), (Lines{EraseLine(0x05), EraseLine(0x40), EraseLine(0x00),  //
                                      EraseLine(0x06), EraseLine(0x00), EraseLine(0x00),  //
                                      EraseLine(0x06), EraseLine(0x80), EraseLine(0x00)}));
  // One pause for each region: even the two-byte font data is padded to 32 bytes and so reaches
  // the pause.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "sleep 500"), 3);
  EXPECT_FALSE(rig.view.progressVisible);
  EXPECT_EQ(rig.view.progress, 0);
}

TEST(OsdBurn, StreamFillsToWholeChunksAndPausesOnceAfterTheFirst) {
  struct Case {
    const char* name;
    std::string text;
    Bytes sent;
  };
  // Text is taken two characters at a time, and what cannot be read as a number counts as zero. In
  // the last case "-1" gives FF, "G1" gives 00, tab and 5 give 05, and the lone "x" gives 00;
  // padding fills the other 28 bytes.
  const Case cases[] = {
      {"one byte", "5A", Filled({0x5A}, 32)},
      {"exactly one chunk", HexText(Counting(32)), Counting(32)},
      {"one byte past a chunk", HexText(Counting(33)), Filled(Counting(33), 64)},
      {"odd length", "ABC", Filled({0xAB, 0x0C}, 32)},
      {"not only hex digits", "-1G1\t5x", Filled({0xFF, 0x00, 0x05, 0x00}, 32)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OsdRig rig;
    EXPECT_TRUE(rig.page.StreamOsdData(c.text));
    EXPECT_EQ(rig.trace.Lines(), StreamTrace(c.sent));
  }
}

TEST(OsdBurn, ProgressRunsOnTwoTextCharactersABytePercentAndStaysFull) {
  OsdRig rig;
  EXPECT_TRUE(rig.page.StreamOsdData(HexText(Counting(100))));
  const auto& history = rig.view.progressHistory;
  // The 100 bytes are padded to 128, with one progress value for each. The values checked follow
  // index + 2, so 2 at index 0, 51 at 49 and 100 at 98; from there on, padding included, it stays
  // at 100.
  ASSERT_EQ(history.size(), 128u);
  EXPECT_EQ(history[0], 2);
  EXPECT_EQ(history[49], 51);
  EXPECT_EQ(history[98], 100);
  EXPECT_TRUE(std::all_of(history.begin() + 98, history.end(), [](int p) { return p == 100; }));
}

TEST(OsdBurn, AFailureEndsTheChainWithItsRegionsLine) {
  struct Case {
    const char* name;
    std::string board;
    std::string log;
    std::size_t erasesSent;  // address requests that reached the chip
  };
  // The colour region takes 3 + 32 transfers, the command region 3 + 64.
  const Case cases[] = {
      {"colour erase refused", "pid=2404,stall=ERASE_ADDRESS_BYTE", "Osd Color Block Erase fail!\r\n", 1},
      {"colour data refused", "pid=2404,stall=DATA_BYTE", "Osd Color Flash Burn fail!\r\n", 3},
      {"device gone in the command erase", "pid=2404,fail-after=36",
       "Osd Color Flash Burn Done!\r\nOsd Cmd Block Erase fail!\r\n", 5},
      {"device gone in the command data", "pid=2404,fail-after=45",
       "Osd Color Flash Burn Done!\r\nOsd Cmd Flash Burn fail!\r\n", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OsdRig rig(c.board);
    rig.LoadFixtures();
    EXPECT_FALSE(rig.page.OnBnClickedBurn());
    EXPECT_EQ(rig.view.log, c.log);
    const Lines trace = rig.trace.Lines();
    // The refused request counts too. With fail-after=36, the colour region uses 35 transfers and
    // one command address byte passes, so the second fails: 3 + 2 = 5. With 45, all three address
    // bytes pass, 35 + 3 = 38, and the eighth data byte fails.
    EXPECT_EQ(EraseLines(trace).size(), c.erasesSent);
    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(trace.back().ends_with(" fail")) << "nothing is sent after the failing request";
    EXPECT_FALSE(rig.view.progressVisible);
    EXPECT_EQ(rig.view.progress, 0);
  }
}

TEST(OsdBurn, WithNoDeviceOpenTheColourEraseFails) {
  OsdRig rig;
  rig.LoadFixtures();
  rig.device.Close();
  EXPECT_FALSE(rig.page.OnBnClickedBurn());
  EXPECT_EQ(rig.view.log, "Osd Color Block Erase fail!\r\n");
  EXPECT_TRUE(rig.trace.Lines().empty());
}

TEST(OsdBurn, AnEmptyAddressAsksForItAndSendsNothingForItsRegion) {
  {
    OsdRig rig;
    rig.LoadFixtures();
    rig.view.addresses[test::Index(OsdRegion::Color)] = "";
    EXPECT_FALSE(rig.page.OnBnClickedBurn());
    EXPECT_EQ(rig.view.boxes, Lines{"请填写16进制地址"});
    EXPECT_EQ(rig.view.log, "");
    EXPECT_TRUE(rig.trace.Lines().empty());
  }
  {
    OsdRig rig;
    rig.LoadFixtures();
    rig.view.addresses[test::Index(OsdRegion::Cmd)] = "";
    EXPECT_FALSE(rig.page.OnBnClickedBurn());
    EXPECT_EQ(rig.view.boxes, Lines{"请填写16进制地址"});
    EXPECT_EQ(rig.view.log, "Osd Color Flash Burn Done!\r\n");
    // These three belong to the colour region. The command address is looked at only when its turn
    // comes, so the colour data has already been burned by then.
    EXPECT_EQ(EraseLines(rig.trace.Lines()).size(), 3u);
  }
}

}  // namespace
}  // namespace qx
