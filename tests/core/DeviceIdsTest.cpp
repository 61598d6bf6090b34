// What the Windows device manager says of a board, read without opening it,
// and the descriptor bytes WinUSB returns.
#include <gtest/gtest.h>

#include "usb/DeviceIds.h"

namespace qx {
namespace {

// The match ignores case but is strict about the rest: the bus must be USB and each field needs
// four hex digits. A three-digit vendor, a G among the digits or a two-digit release gives no
// descriptor.
TEST(DeviceIds, HardwareIdsGiveVendorProductAndChipCode) {
  const struct {
    std::vector<std::string> ids;
    std::optional<std::array<std::uint16_t, 3>> expected;  // vendor, product, release
  } cases[] = {
      {{"USB\\VID_2F61&PID_8846&REV_021F", "USB\\VID_2F61&PID_8846"}, {{0x2F61, 0x8846, 0x021F}}},
      {{"usb\\vid_2d01&pid_2404&rev_0100"}, {{0x2D01, 0x2404, 0x0100}}},
      // The first complete ID counts; an ID without a release is passed over.
      {{"USB\\VID_2F61&PID_2202", "USB\\VID_2F61&PID_2202&REV_0301"}, {{0x2F61, 0x2202, 0x0301}}},
      {{"HID\\VID_2F61&PID_8846&REV_0100"}, std::nullopt},
      {{"USB\\VID_2F6&PID_8846&REV_0100"}, std::nullopt},
      {{"USB\\VID_2F61&PID_88G6&REV_0100"}, std::nullopt},
      {{"USB\\VID_2F61&PID_8846&REV_01"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto d = DescriptorFromHardwareIds(c.ids);
    // Stops before a missing value could be dereferenced. The message names the first ID, and the
    // empty list has none to name.
    ASSERT_EQ(d.has_value(), c.expected.has_value()) << (c.ids.empty() ? "" : c.ids.front());
    if (!d) continue;
    EXPECT_EQ((std::array<std::uint16_t, 3>{d->idVendor, d->idProduct, d->bcdDevice}), *c.expected);
  }
}

// Windows makes up an instance ID containing & for a device that has no serial number, so such an
// ID gives an empty string, as does one without an instance part.
TEST(DeviceIds, SerialNumberOnlyWhenTheInstanceIsNotMadeUp) {
  EXPECT_EQ(SerialFromInstanceId("USB\\VID_2F61&PID_8846\\QUARVEX"), "QUARVEX");
  EXPECT_EQ(SerialFromInstanceId("USB\\VID_2F61&PID_2404\\AB7"), "AB7");
  EXPECT_EQ(SerialFromInstanceId("USB\\VID_2F61&PID_2404\\5&2A3B4C5D&0&3"), "");
  EXPECT_EQ(SerialFromInstanceId("USB\\VID_2F61&PID_2404"), "");
  EXPECT_EQ(SerialFromInstanceId(""), "");
}

TEST(DeviceIds, DescriptorBytesAreReadLittleEndian) {
  // The vendor is at offsets 8 and 9 with its low byte first, so 61 2F reads as 0x2F61. The first
  // two bytes are the length, 18, and the type, 1.
  const std::vector<std::uint8_t> bytes = {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x61, 0x2F,
                                           0x04, 0x24, 0x1F, 0x03, 1, 2, 3, 1};
  const auto d = DescriptorFromBytes(bytes);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->bcdUSB, 0x0200);
  EXPECT_EQ(d->bMaxPacketSize0, 64);
  EXPECT_EQ(d->idVendor, 0x2F61);
  EXPECT_EQ(d->idProduct, 0x2404);
  EXPECT_EQ(d->bcdDevice, 0x031F);
  EXPECT_EQ(d->iSerialNumber, 3);
  EXPECT_EQ(d->bNumConfigurations, 1);

  // With 17 of the 18 bytes the descriptor is refused as a whole, not filled in partly.
  auto shortRead = bytes;
  shortRead.pop_back();
  auto otherType = bytes;
  otherType[1] = 2;  // a configuration descriptor
  EXPECT_FALSE(DescriptorFromBytes(shortRead));
  EXPECT_FALSE(DescriptorFromBytes(otherType));
}

}  // namespace
}  // namespace qx
