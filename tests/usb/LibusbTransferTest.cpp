// Vendor requests, a firmware burn and the OSD burn, carried by libusb to the
// emulated chip; a stall and a timeout reach the operator as log lines.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "LibusbRig.h"
#include "osd/CUpdateOSD.h"
#include "programming/CFWUpdate.h"
#include "protocol/VendorRequest.h"
#include "support/OsdTestSupport.h"

namespace qx {
namespace {

using Lines = std::vector<std::string>;

// The block travels as three address bytes and one 32-byte packet, and is then checked in three
// places: the moved count, the chip's flash and the trace lines.
TEST(LibusbTransfers, SetupPacketsAndDataStagesPassByteExact) {
  test::LibusbRig rig({test::UsbBoard{"pid=2404,bcd=0300,version=0102030405", "2"}});
  ASSERT_TRUE(rig.OpenFirst());
  std::uint8_t block[32];
  // The bytes run from A0 to BF without a repeat, so a shifted, lost or swapped byte would show in
  // the flash and in the trace.
  for (int i = 0; i < 32; ++i) block[i] = static_cast<std::uint8_t>(0xA0 + i);
  std::uint32_t moved = 0;
  // All three address bytes are zero, and the packet sent after them is read back below from flash
  // address 0.
  ASSERT_TRUE(rig.device->ControlTransferOut(MakeEraseAddressByte(0x00), nullptr, &moved));
  ASSERT_TRUE(rig.device->ControlTransferOut(MakeEraseAddressByte(0x00), nullptr, &moved));
  ASSERT_TRUE(rig.device->ControlTransferOut(MakeEraseAddressByte(0x00), nullptr, &moved));
  ASSERT_TRUE(rig.device->ControlTransferOut(MakeDataPacket(), block, &moved));
  EXPECT_EQ(moved, 32u);
  std::uint8_t version[5] = {};
  ASSERT_TRUE(rig.device->ControlTransferIn(MakeGetFwVersion(), version, sizeof version, &moved));
  EXPECT_EQ(moved, 5u);
  EXPECT_EQ(rig.Chip()->ReadFlash(0, 32), std::vector<std::uint8_t>(block, block + 32));
  const auto lines = rig.trace.Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "out 00cc000000002000 a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf ok");
  EXPECT_EQ(lines[4], "in 9060000600000500 ok 0102030405");
}

// The Burn button on a board reached through libusb: erase, stream, checksum
// record, then the checksum read back and compared. 24K chips keep the chip's
// own checksum pass short.
TEST(LibusbTransfers, ASmallBurnCompletesAndVerifies) {
  struct Case {
    const char* name;
    const char* board;
    // 0 goes with the CRC8 log line and 1 with the CRC32 one.
    int crcType;
    const char* crcLine;
  };
  const Case cases[] = {
      {"byte stream, CRC8", "pid=2404,bcd=0117", 0, "Start to write crc8...\r\n"},
      {"packet stream, CRC32 read back in four bytes and confirmed", "pid=2404,bcd=0317", 1,
       "Start to write crc32...\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case gives it an empty log and a chip that the case before has not
    // written to.
    test::LibusbRig rig({test::UsbBoard{c.board, "3"}});
    ASSERT_TRUE(rig.OpenFirst());
    test::FwPageOnUsb fw(*rig.device);
    // The chip code comes from the emulated chip itself, so the page and the simulated device
    // agree on the model.
    fw.DeviceOpened(rig.Chip()->Spec().bcd);
    fw.page.OnCbnSelchangeCrc(c.crcType);
    // 96 bytes make three whole 32-byte blocks, which Load requires because it sets the padding
    // remainder to zero.
    fw.Load(test::Pattern(96));

    // Burn also returns false when the view was never told of an end, so a worker that stops
    // silently fails here too.
    EXPECT_TRUE(fw.Burn()) << fw.view.LogText();
    EXPECT_TRUE(fw.page.BurnCompleted());
    EXPECT_TRUE(fw.Logged(c.crcLine));
    EXPECT_TRUE(fw.Logged("FW Write Completed!\r\n")) << fw.view.LogText();
    EXPECT_TRUE(fw.Logged("CRC Verification Successful\r\n")) << fw.view.LogText();
    EXPECT_EQ(rig.Chip()->ReadFlash(0, 96), test::Pattern(96));
    EXPECT_TRUE(fw.view.Boxes().empty());
  }
}

// A stall and a timeout on the firmware page reach the operator as its log lines,
// and the device stays open.
TEST(LibusbTransfers, AStallOrATimeoutOnTheFirmwarePageLogsItsLine) {
  struct Case {
    const char* name;
    const char* board;
    // Set for the timeout cases only; the stall cases carry their fault in the board text instead.
    std::optional<RequestKind> neverAnswered;
    bool burn;  // else the Get FW Version button
    const char* line;
  };
  const Case cases[] = {
      {"version read stalls", "pid=2404,bcd=0117,stall=GET_FW_VERSION", {}, false,
       "Get FW Version(Chip) Failed!\r\n"},
      {"version read times out", "pid=2404,bcd=0117", RequestKind::GET_FW_VERSION, false,
       "Get FW Version(Chip) Failed!\r\n"},
      {"data byte stalls during a burn", "pid=2404,bcd=0117,stall=DATA_BYTE", {}, true, "FW Write Aborted!\r\n"},
      {"data byte times out during a burn", "pid=2404,bcd=0117", RequestKind::DATA_BYTE, true,
       "FW Write Aborted!\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::LibusbRig rig({test::UsbBoard{c.board, "2"}});
    // The timeout applies to files opened after it is set, so this has to come before OpenFirst.
    rig.backend->SetTransferTimeout(std::chrono::milliseconds(100));
    ASSERT_TRUE(rig.OpenFirst());
    if (c.neverAnswered) rig.bed.Hold(rig.sysPaths[0], *c.neverAnswered);
    test::FwPageOnUsb fw(*rig.device);
    fw.DeviceOpened(rig.Chip()->Spec().bcd);
    fw.Load(test::Pattern(64));

    // Timing starts after the set-up, so the three-second limit below covers only the burn or the
    // version read.
    const auto start = std::chrono::steady_clock::now();
    if (c.burn) {
      EXPECT_FALSE(fw.Burn());
      EXPECT_FALSE(fw.Logged("FW Write Completed!"));
    } else {
      fw.page.OnBnClickedGetFwVer();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    const std::string log = fw.view.LogText();
    // Checking the end of the log rather than searching it also proves that nothing was logged
    // after the failure.
    EXPECT_TRUE(log.ends_with(c.line)) << log;
    EXPECT_TRUE(rig.device->IsOpen());
  }
}

// The OSD page on a libusb rig, with its three region files loaded. The base class is built first,
// so the device exists when the page is made from it; clock, waits and view are declared before
// the page for the same reason.
struct OsdOverUsb : test::LibusbRig {
  explicit OsdOverUsb(const std::string& board) : LibusbRig({test::UsbBoard{board, "2"}}) {
    // An ASSERT cannot be used in a constructor because it returns from the function, so a failed
    // open is only recorded here.
    EXPECT_TRUE(OpenFirst());
    page.OnBnClickedOpenFile(OsdRegion::Color, test::OsdFixture("color.txt"));
    page.OnBnClickedOpenFile(OsdRegion::Cmd, test::OsdFixture("cmd.txt"));
    page.OnBnClickedOpenFile(OsdRegion::Font, test::OsdFixture("font.txt"));
  }
  ManualClock clock;
  CWaits waits{clock};
  test::RecordingOsdView view;
  CUpdateOSD page{*device, view, waits};
};

TEST(LibusbTransfers, OsdRegionsBurnThroughLibusb) {
  OsdOverUsb rig("pid=2404");
  ASSERT_TRUE(rig.page.OnBnClickedBurn());
  EXPECT_NE(rig.view.log.find("Osd Font Flash Burn Done!\r\n"), std::string::npos) << rig.view.log;
  // The expected bytes come from the text the page has loaded, converted the same way for each
  // region, and are compared with the flash at that region's own offset.
  const auto color = HexTextToBytes(rig.page.Data(OsdRegion::Color));
  EXPECT_EQ(rig.Chip()->ReadFlash(0x54000, static_cast<std::uint32_t>(color.size())), color);
  const auto font = HexTextToBytes(rig.page.Data(OsdRegion::Font));
  EXPECT_EQ(rig.Chip()->ReadFlash(0x68000, static_cast<std::uint32_t>(font.size())), font);
}

TEST(LibusbTransfers, AStallFailsTheRequestAndLeavesTheDeviceOpen) {
  // Only data bytes stall, so the erase goes through and the log names the burn step, not the
  // erase, as the one that failed.
  OsdOverUsb rig("pid=2404,stall=DATA_BYTE");
  EXPECT_FALSE(rig.page.OnBnClickedBurn());
  EXPECT_NE(rig.view.log.find("Osd Color Flash Burn fail!\r\n"), std::string::npos) << rig.view.log;
  EXPECT_TRUE(rig.device->IsOpen());
  ASSERT_TRUE(rig.device->LastFailure());
  EXPECT_EQ(rig.device->LastFailure()->status, TransferStatus::Refused);
  std::uint32_t moved = 0;
  // An address byte is not the stalled kind, so its success shows that the open device still
  // carries requests.
  EXPECT_TRUE(rig.device->ControlTransferOut(MakeEraseAddressByte(0), nullptr, &moved));
}

TEST(LibusbTransfers, ATimeoutFailsTheRequestAndLeavesTheDeviceOpen) {
  OsdOverUsb rig("pid=2404");
  rig.backend->SetTransferTimeout(std::chrono::milliseconds(100));
  ASSERT_TRUE(rig.device->SelectDevice(0));  // files opened from now on use the short timeout
  // Holding the address bytes stops the burn in its erase step, hence the erase line expected in
  // the log.
  rig.bed.Hold(rig.sysPaths[0], RequestKind::ERASE_ADDRESS_BYTE);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(rig.page.OnBnClickedBurn());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_NE(rig.view.log.find("Osd Color Block Erase fail!\r\n"), std::string::npos) << rig.view.log;
  EXPECT_TRUE(rig.device->IsOpen());
  ASSERT_TRUE(rig.device->LastFailure());
  EXPECT_EQ(rig.device->LastFailure()->status, TransferStatus::TimedOut);
  std::uint32_t moved = 0;
  // Address bytes stay held for the rest of the test, so the request that proves the device still
  // works must be of another kind.
  EXPECT_TRUE(rig.device->ControlTransferOut(MakeDataByte(0x12), nullptr, &moved));
}

}  // namespace
}  // namespace qx
