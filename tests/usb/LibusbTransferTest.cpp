// Vendor requests, a small firmware stream and the OSD burn, carried by libusb
// to the emulated chip; a stall and a timeout reach the operator as log lines.
#include <gtest/gtest.h>

#include <chrono>

#include "LibusbRig.h"
#include "osd/CUpdateOSD.h"
#include "programming/CFWUpdate.h"
#include "protocol/VendorRequest.h"
#include "support/OsdTestSupport.h"

namespace qx {
namespace {

using Lines = std::vector<std::string>;

TEST(LibusbTransfers, SetupPacketsAndDataStagesPassByteExact) {
  test::LibusbRig rig({test::UsbBoard{"pid=2404,bcd=0300,version=0102030405", "2"}});
  ASSERT_TRUE(rig.OpenFirst());
  std::uint8_t block[32];
  for (int i = 0; i < 32; ++i) block[i] = static_cast<std::uint8_t>(0xA0 + i);
  std::uint32_t moved = 0;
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

// Byte mode, the smallest memory: erase, stream, checksum record, then the
// chip's checksum read back through libusb equals what the chip computes.
TEST(LibusbTransfers, SmallFirmwareStreamVerifiesItsChecksum) {
  test::LibusbRig rig({test::UsbBoard{"pid=2404,bcd=0100", "3"}});
  ASSERT_TRUE(rig.OpenFirst());
  ManualClock clock;
  CWaits waits(clock);
  test::RecordingFwView view;
  CFWUpdate page(*rig.device, view, waits);
  std::vector<std::uint8_t> image(64);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);

  ASSERT_TRUE(page.EraseImageArea());
  for (auto b : image) ASSERT_TRUE(page.WriteDataByte(b));
  page.m_byCrc8 = 0x5A;
  ASSERT_TRUE(page.WriteCrc8());

  std::uint8_t crcOverUsb = 0, crcOfChip = 1;
  std::uint32_t moved = 0;
  ASSERT_TRUE(rig.device->ControlTransferIn(MakeGetCrc(), &crcOverUsb, 1, &moved));
  ASSERT_TRUE(rig.Chip()->HandleTransfer(MakeGetCrc(), &crcOfChip, 1, &moved));
  EXPECT_EQ(crcOverUsb, crcOfChip);
  EXPECT_EQ(rig.Chip()->ReadFlash(0, 64), image);
}

struct OsdOverUsb : test::LibusbRig {
  explicit OsdOverUsb(const std::string& board) : LibusbRig({test::UsbBoard{board, "2"}}) {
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
  const auto color = HexTextToBytes(rig.page.Data(OsdRegion::Color));
  EXPECT_EQ(rig.Chip()->ReadFlash(0x54000, static_cast<std::uint32_t>(color.size())), color);
  const auto font = HexTextToBytes(rig.page.Data(OsdRegion::Font));
  EXPECT_EQ(rig.Chip()->ReadFlash(0x68000, static_cast<std::uint32_t>(font.size())), font);
}

TEST(LibusbTransfers, AStallFailsTheRequestAndLeavesTheDeviceOpen) {
  OsdOverUsb rig("pid=2404,stall=DATA_BYTE");
  EXPECT_FALSE(rig.page.OnBnClickedBurn());
  EXPECT_NE(rig.view.log.find("Osd Color Flash Burn fail!\r\n"), std::string::npos) << rig.view.log;
  EXPECT_TRUE(rig.device->IsOpen());
  std::uint32_t moved = 0;
  EXPECT_TRUE(rig.device->ControlTransferOut(MakeEraseAddressByte(0), nullptr, &moved));
}

TEST(LibusbTransfers, ATimeoutFailsTheRequestAndLeavesTheDeviceOpen) {
  OsdOverUsb rig("pid=2404");
  rig.backend->SetTransferTimeout(std::chrono::milliseconds(100));
  ASSERT_TRUE(rig.device->SelectDevice(0));  // files opened from now on use the short timeout
  rig.bed.Hold(rig.sysPaths[0], RequestKind::ERASE_ADDRESS_BYTE);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(rig.page.OnBnClickedBurn());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_NE(rig.view.log.find("Osd Color Block Erase fail!\r\n"), std::string::npos) << rig.view.log;
  EXPECT_TRUE(rig.device->IsOpen());
  std::uint32_t moved = 0;
  EXPECT_TRUE(rig.device->ControlTransferOut(MakeDataByte(0x12), nullptr, &moved));
}

}  // namespace
}  // namespace qx
