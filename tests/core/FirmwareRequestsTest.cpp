// The firmware page's request operations on an emulated chip, checked from the trace.
#include <gtest/gtest.h>

#include "programming/CFWUpdate.h"
#include "support/TestSupport.h"

namespace qx {
namespace {

using test::Board;
using Lines = std::vector<std::string>;

// Requests and waits go into one trace, so a test compares a single list that shows both what was
// sent and how long the page paused after it. Members are built in declaration order: the clock
// before the waits, and both with the view before the page that takes them.
struct FwRig : test::EmulatedRig {
  explicit FwRig(const std::string& board = "pid=2404") : EmulatedRig({Board(board)}) {
    waits.SetTraceSink(&trace);
    // Drops whatever the set-up traced, so that the expected lists can start at the page's first
    // request.
    trace.Clear();
  }
  ManualClock clock;
  CWaits waits{clock};
  test::RecordingFwView view;
  CFWUpdate page{device, view, waits};
};

TEST(FirmwareRequests, SingleRequestsAndTheirWaits) {
  FwRig rig("pid=2404,bcd=0200");
  const BYTE word[4] = {0x11, 0x22, 0x33, 0x44};
  EXPECT_TRUE(rig.page.SendCountN(0));
  EXPECT_TRUE(rig.page.WriteDataWord(word));
  EXPECT_TRUE(rig.page.WriteDataByte(0xAB));
  // The eight bytes follow the USB setup layout. WriteDataByte puts 0xAB in the low index byte,
  // while WriteDataWord spreads its four bytes over value and index and so needs no data stage.
  EXPECT_EQ(rig.trace.Lines(), (Lines{"out 00aabb0000200000 ok", "delay 100", "out 00cc112233440000 ok", "delay 100",
                                      "out 00aabb00ab000000 ok", "delay 100"}));
}

TEST(FirmwareRequests, PacketCarriesItsBlockAndWaitsTenMicroseconds) {
  FwRig rig("pid=2404,bcd=0300");
  BYTE block[32];
  // Thirty-two different values, so a lost, repeated or swapped byte would show in the trace.
  for (int i = 0; i < 32; ++i) block[i] = static_cast<BYTE>(i);
  EXPECT_TRUE(rig.page.WriteDataPacket(block));
  // The setup ends in 2000, the length 32 with its low byte first; the block follows as data.
  EXPECT_EQ(rig.trace.Lines(),
            (Lines{"out 00cc000000002000 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f ok",
                   "delay 10"}));
}

TEST(FirmwareRequests, EraseCommands) {
  FwRig rig;
  // Burn type 1 makes the image erase start with 04; the stalled erase in the failure test below,
  // which leaves the type alone, starts with 00.
  rig.page.m_nBurnType = 1;
  EXPECT_TRUE(rig.page.EraseImageArea());
  EXPECT_TRUE(rig.page.EraseBlocks2202());
  Lines expected = {"out 00aaaa0004000000 ok", "out 00aaaa0000000000 ok", "out 00aaaa0000000000 ok"};
  // Blocks 2 to 5 take three requests apiece, the block number and then two zeros, with no wait
  // between them.
  for (int block : {2, 3, 4, 5})
    for (int byte : {block, 0, 0}) {
      char line[40];
      std::snprintf(line, sizeof line, "out 00aaaa00%02x000000 ok", byte);
      expected.push_back(line);
    }
  EXPECT_EQ(rig.trace.Lines(), expected);
}

struct RecordCase {
  const char* name;
  // crcType picks the method the test calls; it is not copied to the page.
  int memSize, selection, burnType, crcType;
  bool pid2207;
  int padRemainder;
  Lines indices;  // CRC_WRITE setups with their waits
};

TEST(FirmwareRequests, ChecksumRecords) {
  // The record sits at the end of the covered memory. For 24K, 0x6000 - 1 = 0x5FFF goes out as 00,
  // 5f, ff, then the checksum 5a. The backup case gives 04, ff, ff, which is 0x40000 + 0xFFFF.
  // CRC32 needs four bytes, so 0x8000 - 4 = 0x7FFC; the pad remainder 0x14 travels in the high
  // index byte of the first request, and the checksum follows low byte first as d4c3, b2a1.
  const RecordCase cases[] = {
      {"crc8 24K main", 0x6000, 0, 0, 0, false, 0,
       {"out 00bbbb0000000000 ok", "delay 1000", "out 00bbbb005f000000 ok", "delay 1000", "out 00bbbb00ff000000 ok",
        "delay 1000", "out 00bbbb005a000000 ok"}},
      {"crc8 64K+192K backup", 0x40000, 5, 1, 0, false, 0,
       {"out 00bbbb0004000000 ok", "delay 1000", "out 00bbbb00ff000000 ok", "delay 1000", "out 00bbbb00ff000000 ok",
        "delay 1000", "out 00bbbb005a000000 ok"}},
      {"crc8 product 0x2207", 0x40000, 1, 0, 0, true, 0,
       {"out 00bbbb0000000000 ok", "delay 1000", "out 00bbbb00ff000000 ok", "delay 1000", "out 00bbbb00ff000000 ok",
        "delay 1000", "out 00bbbb005a000000 ok"}},
      {"crc32 32K main", 0x8000, 1, 0, 1, false, 0x14,
       {"out 00bbbb0000140000 ok", "out 00bbbb007f000000 ok", "out 00bbbb00fc000000 ok", "out 00bbbb00d4c30000 ok",
        "out 00bbbb00b2a10000 ok"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FwRig rig;
    rig.page.m_nMemSize = c.memSize;
    rig.page.m_nMemSizeSel = c.selection;
    rig.page.m_nBurnType = c.burnType;
    rig.page.m_bPid2207 = c.pid2207;
    rig.page.m_nPadRemainder = c.padRemainder;
    rig.page.m_byCrc8 = 0x5A;
    rig.page.m_dwCrc32 = 0xA1B2C3D4;
    EXPECT_TRUE(c.crcType ? rig.page.WriteCrc32() : rig.page.WriteCrc8());
    EXPECT_EQ(rig.trace.Lines(), c.indices);
    EXPECT_EQ(rig.view.LogText(), c.crcType ? "Start to write crc32...\r\n" : "Start to write crc8...\r\n");
  }
}

TEST(FirmwareRequests, AFailingRequestEndsTheOperation) {
  struct Case {
    // "fail-after=3" lets three requests through and fails the fourth.
    const char* board;
    std::function<BOOL(CFWUpdate&)> op;
    Lines trace;
  };
  const BYTE word[4] = {1, 2, 3, 4};
  const Case cases[] = {
      {"stall=ERASE_ADDRESS_BYTE", [](CFWUpdate& p) { return p.EraseImageArea(); }, {"out 00aaaa0000000000 fail"}},
      {"fail-after=3", [](CFWUpdate& p) { return p.EraseBlocks2202(); },
       {"out 00aaaa0002000000 ok", "out 00aaaa0000000000 ok", "out 00aaaa0000000000 ok", "out 00aaaa0003000000 fail"}},
      {"stall=CRC_WRITE", [](CFWUpdate& p) { return p.WriteCrc8(); }, {"out 00bbbb0000000000 fail"}},
      {"fail-after=1", [](CFWUpdate& p) { return p.WriteCrc32(); },
       {"out 00bbbb0000000000 ok", "out 00bbbb007f000000 fail"}},
      {"bcd=0100", [&](CFWUpdate& p) { return p.WriteDataWord(word); }, {"out 00cc010203040000 fail"}},
      {"stall=DATA_BYTE", [](CFWUpdate& p) { return p.WriteDataByte(1); }, {"out 00aabb0001000000 fail"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    FwRig rig(c.board);
    EXPECT_FALSE(c.op(rig.page));
    // The failed request is the last line: no retry, no further request and no wait after it.
    EXPECT_EQ(rig.trace.Lines(), c.trace);
  }
}

TEST(FirmwareRequests, NothingIsSentWithoutAnOpenDevice) {
  FwRig rig;
  rig.device.Close();
  const BYTE block[32] = {};
  EXPECT_FALSE(rig.page.EraseImageArea());
  EXPECT_FALSE(rig.page.EraseBlocks2202());
  EXPECT_FALSE(rig.page.WriteDataPacket(block));
  EXPECT_FALSE(rig.page.SendCountN(1));
  EXPECT_FALSE(rig.page.WriteCrc8());
  EXPECT_FALSE(rig.page.ConfirmCrc());
  // An empty trace also rules out waits, since they are recorded there too.
  EXPECT_TRUE(rig.trace.Lines().empty());
  EXPECT_EQ(rig.Chip()->TransferCount(), 0);
}

}  // namespace
}  // namespace qx
