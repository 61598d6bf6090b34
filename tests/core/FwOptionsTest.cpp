// The firmware page's options: memory size by hand and from the chip code, the
// CRC and burn types, and the product flags a device open sets.
#include <gtest/gtest.h>

#include "programming/CFWUpdate.h"
#include "support/TestSupport.h"

namespace qx {
namespace {

// The waits are not traced here; these tests look at the page's fields and at what the view was
// told.
struct OptionsRig : test::EmulatedRig {
  explicit OptionsRig(const std::string& board = "pid=2404") : EmulatedRig({test::Board(board)}) {}
  ManualClock clock;
  CWaits waits{clock};
  test::RecordingFwView view;
  CFWUpdate page{device, view, waits};
};

TEST(FwOptions, PageInitialisation) {
  OptionsRig rig;
  // Every flag starts set, so the zeros checked below must come from InitPage.
  rig.page.m_bLargeImage = rig.page.m_bPid2207 = rig.page.m_bPid2404 = rig.page.m_bPid2202 = rig.page.m_bPid8846 =
      rig.page.m_bVerifyCrc = 1;
  // An impossible selection, which shows that InitPage itself chooses entry 1, the 32K one.
  rig.view.memSizeSelection = -1;
  rig.page.InitPage();
  EXPECT_EQ(rig.view.memSizeSelection, 1);
  EXPECT_EQ(rig.page.m_nMemSize, 0x8000);
  EXPECT_EQ(rig.page.m_nCrcType, 0);
  EXPECT_EQ(rig.page.m_nBurnType, 0);
  EXPECT_EQ(rig.view.LogText(), "CRC8 has been selected!\r\n");
  for (BYTE flag : {rig.page.m_bLargeImage, rig.page.m_bPid2207, rig.page.m_bPid2404, rig.page.m_bPid2202,
                    rig.page.m_bPid8846, rig.page.m_bVerifyCrc})
    EXPECT_EQ(flag, 0);
}

TEST(FwOptions, MemorySizeByHand) {
  struct Case {
    int index;
    const char* label;
    int size;
  };
  // Entry 1 is left out because the initialisation test covers it. The sizes are bytes: 54K is 54
  // * 1024 = 0xD800, and 64K+192K gives 0x40000.
  for (const auto& c : {Case{0, "24K", 0x6000}, Case{2, "36K", 0x9000}, Case{3, "54K", 0xD800},
                        Case{4, "64K", 0x10000}, Case{5, "64K+192K", 0x40000}}) {
    SCOPED_TRACE(c.label);
    OptionsRig rig;
    rig.page.OnCbnSelchangeMemSize(c.index, c.label);
    EXPECT_EQ(rig.page.m_nMemSize, c.size);
    EXPECT_EQ(rig.page.m_nMemSizeSel, c.index);
    EXPECT_EQ(rig.page.m_strMemSize, c.label);
  }
}

TEST(FwOptions, MemorySizeFromTheChipCode) {
  struct Case {
    WORD chipCode;
    int index;  // expected selection; 2 ("36K", chosen before) means unchanged
    int size;
  };
  // The high byte alone does not decide: 0x0335 selects 54K and 0x033F selects 64K, yet 0x0320 and
  // 0x0300 change nothing.
  for (const auto& c : {Case{0x0335, 3, 0xD800}, Case{0x02FF, 5, 0x40000}, Case{0x0117, 0, 0x6000},
                        Case{0x033F, 4, 0x10000}, Case{0x0100, 2, 0x9000}, Case{0x0200, 2, 0x9000},
                        Case{0x0320, 2, 0x9000}, Case{0x0300, 2, 0x9000}}) {
    SCOPED_TRACE(c.chipCode);
    OptionsRig rig;
    // No code in the list leads to 36K, so finding it afterwards means that the open left the size
    // alone.
    rig.page.OnCbnSelchangeMemSize(2, "36K");
    rig.view.memSizeSelection = 2;
    rig.page.m_wChipCode = c.chipCode;
    // The open reports 1 for codes that select no size as well.
    EXPECT_EQ(rig.page.OnDeviceOpened(), 1);
    EXPECT_EQ(rig.page.m_nMemSize, c.size);
    EXPECT_EQ(rig.page.m_nMemSizeSel, c.index);
    EXPECT_EQ(rig.view.memSizeSelection, c.index);
  }
}

TEST(FwOptions, CrcAndBurnTypes) {
  struct Case {
    int index;
    int crcType;
    const char* line;
  };
  for (const auto& c : {Case{1, 1, "CRC32 has been selected!\r\n"}, Case{0, 0, "CRC8 has been selected!\r\n"},
                        Case{-1, 0, "CRC8 has been selected!\r\n"}}) {
    OptionsRig rig;
    // Starts from the opposite type, so a handler that did nothing would fail.
    rig.page.m_nCrcType = 1 - c.crcType;
    rig.view.progress = 55;
    rig.page.OnCbnSelchangeCrc(c.index);
    EXPECT_EQ(rig.page.m_nCrcType, c.crcType);
    EXPECT_EQ(rig.view.LogText(), c.line);
    EXPECT_EQ(rig.view.progress, 0) << "the log line resets the progress bar";
  }
  OptionsRig rig;
  // One page takes all four steps. Index 7 comes after a 1, so its 0 shows that an unknown index
  // falls back to type 0 rather than keeping the last choice.
  for (const auto& [index, burnType] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{1, 1}, std::pair{7, 0}}) {
    rig.page.OnCbnSelchangeBurnType(index);
    EXPECT_EQ(rig.page.m_nBurnType, burnType) << index;
  }
}

TEST(FwOptions, DeviceOpenSetsOnlyTheProduct8846Flag) {
  OptionsRig rig("pid=8846");
  // Flags left from earlier use: opening must clear all three, and their OR is 0 only if each of
  // them is.
  rig.page.m_bPid2207 = rig.page.m_bPid2404 = rig.page.m_bPid2202 = 1;
  rig.page.OnDeviceOpened();
  EXPECT_EQ(rig.page.m_bPid8846, 1);
  EXPECT_EQ(rig.page.m_bPid2207 | rig.page.m_bPid2404 | rig.page.m_bPid2202, 0);

  // Product 0x2404 clears the 8846 flag but does not set its own, so code that relies on
  // m_bPid2404 cannot expect it from the open.
  rig.device.m_wPid = 0x2404;  // another device opened
  rig.page.OnDeviceOpened();
  EXPECT_EQ(rig.page.m_bPid8846, 0);
  EXPECT_EQ(rig.page.m_bPid2404, 0);
}

}  // namespace
}  // namespace qx
