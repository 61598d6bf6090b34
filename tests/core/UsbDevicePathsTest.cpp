// Naming and parsing rules over device interface paths.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "usb/DevicePaths.h"

namespace qx {
namespace {

using test::Board;

std::string PathWithInstance(const std::string& instance) { return MakeInterfacePath(0x2F61, 0x2404, instance); }

TEST(UsbDevicePaths, PortNameFromTheInstanceSegment) {
  const struct {
    std::string path;
    const char* name;
  } cases[] = {
      {PathWithInstance("5&2a3b4c5d&0&3"), "Port3(5&2a3b4c5d)"},
      {PathWithInstance("6&1f00aa&0&12"), "Port2(6&1f00aa)"},  // only the last digit of port 12
      {PathWithInstance("abc123"), "Port3(abc123&)"},
      {"\\\\?\\usb#vid_2f61&pid_2404#1&2&0&7", "Port4(vid_2f61&pid_2404)"},  // no class part: the instance is cut
      {"", "Port(&)"},
  };
  CWinUsbDevice device(std::make_shared<EmulatedBackend>());
  for (const auto& c : cases) EXPECT_EQ(device.BuildPortName(c.path), c.name) << c.path;
}

TEST(UsbDevicePaths, MarkerDevicesAreNamedFromTheirLocation) {
  EXPECT_EQ(PortNameFromLocation("Port_#0003.Hub_#0001"), "Port3(Quarvex)");
  EXPECT_EQ(PortNameFromLocation("Port_#0012.Hub_#0002"), "Port2(Quarvex)");
  EXPECT_EQ(PortNameFromLocation("Port_#0003"), "Port(Quarvex)");
  EXPECT_EQ(PortNameFromLocation(""), "Port(Quarvex)");

  auto backend = std::make_shared<EmulatedBackend>();
  const auto marker = backend->AddBoard(Board("pid=8846,serial=QUARVEX,port=3"));
  const auto longer = backend->AddBoard(Board("pid=2404,serial=myquarvex1,port=5"));
  const auto other = backend->AddBoard(Board("pid=2404,port=12"));
  CWinUsbDevice device(backend);
  ASSERT_TRUE(device.EnumerateDevices());
  std::vector<std::string> names;
  for (const auto& e : device.Devices()) names.push_back(e.deviceName);
  // The longer serial looks for the QUARVEX key of its own product, which does not exist.
  EXPECT_EQ(names, (std::vector<std::string>{"Port3(Quarvex)", "Port(Quarvex)", "Port2(6&2f1c0a0c)"}));
  EXPECT_EQ(MarkerInstanceKey(marker), "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_2F61&PID_8846\\QUARVEX");
  EXPECT_FALSE(HasMakerMarker("quarvex#"));  // at the very start it does not count
}

TEST(UsbDevicePaths, VidPidAreReadAtFixedPositions) {
  test::EmulatedRig rig({Board("vid=2f61,pid=8846")});
  std::uint16_t vid = 0, pid = 0;
  ASSERT_TRUE(rig.device.GetVidPid(&vid, &pid));
  EXPECT_EQ(vid, 0x2F61);
  EXPECT_EQ(pid, 0x8846);
  EXPECT_EQ(rig.device.CurrentPath().substr(12, 4), "2f61");

  rig.backend->RemoveBoard(rig.backend->BoardPaths()[0]);
  rig.device.RemoveDevice(rig.device.Devices()[0].devicePath);
  vid = pid = 1;
  EXPECT_FALSE(rig.device.GetVidPid(&vid, &pid));
  EXPECT_EQ(vid, 1);
  EXPECT_EQ(rig.device.m_wPid, 0x8846);  // kept after the removal
}

}  // namespace
}  // namespace qx
