// Enumeration, naming and exclusive opening through libusb's Linux backend.
#include <gtest/gtest.h>
#include <libusb.h>

#include <cerrno>

#include "UsbTestbed.h"
#include "support/TestSupport.h"
#include "usb/CDeviceLock.h"
#include "usb/backends/LibusbBackend.h"


namespace qx {
namespace {

using test::Board;
using Texts = std::vector<std::string>;

// A failed start is recorded with its error text but null is still returned, so a test must assert
// the result before using it. Create the testbed first, because libusb has to start on the
// simulated bus.
std::shared_ptr<LibusbBackend> StartLibusb() {
  std::string error;
  auto backend = LibusbBackend::Create(error);
  EXPECT_TRUE(backend) << error;
  return backend;
}

// The interface class GUID for USB devices, which ends Windows device paths; the expected paths
// take the same form here.
const std::string kClass = "#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// Six boards go in and four come out: the foreign vendor id and the cut-short descriptor are left
// out. A usable serial appears in the path in lower case. Without one, the port chain takes its
// place: port 1.4 gives 1&1&0&4 and port 6 gives 1&0&0&6. The serial containing # is treated as
// none, as that character separates the fields of a path.
TEST(LibusbDiscovery, ListsBoardsWithSerialAndPortPaths) {
  test::UsbTestbed bed;
  bed.Add({"pid=2404", "2", "QX-0042"});
  bed.Add({"vid=2d01,pid=8846", "1.4", ""});
  bed.Add({"pid=2202", "3", "QUARVEX"});
  bed.Add({"vid=1234,pid=2404", "5", ""});
  bed.Add({"pid=2207", "6", "bad#serial"});
  bed.Add({"pid=2404", "7", "", std::vector<std::uint8_t>{18, 1, 0, 2}});  // truncated
  auto backend = StartLibusb();
  ASSERT_TRUE(backend);
  CWinUsbDevice device(backend);
  ASSERT_TRUE(device.EnumerateDevices());

  Texts paths, names;
  for (const auto& e : device.Devices()) {
    paths.push_back(e.devicePath);
    names.push_back(e.deviceName);
  }
  // Sorted because libusb decides the listing order.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (Texts{"\\\\?\\usb#vid_2d01&pid_8846#1&1&0&4" + kClass, "\\\\?\\usb#vid_2f61&pid_2202#quarvex" + kClass,
                          "\\\\?\\usb#vid_2f61&pid_2207#1&0&0&6" + kClass, "\\\\?\\usb#vid_2f61&pid_2404#qx-0042" + kClass}));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Texts{"Port2(qx-0042&)", "Port3(Quarvex)", "Port4(1&1)", "Port6(1&0)"}));

  const auto present = backend->PresentInterfaces();
  // The serial keeps its own case here, unlike in the path.
  auto serialBoard = std::find_if(present.begin(), present.end(), [](auto& i) { return i.serial == "QX-0042"; });
  ASSERT_NE(serialBoard, present.end());
  EXPECT_EQ(serialBoard->locationInformation, "Port_#0002.Hub_#0001");
  EXPECT_EQ(serialBoard->descriptor.idProduct, 0x2404);
}

// The last number of a port chain is the port, and the hubs before it are appended to the hub
// field: 2.4.3 becomes Port_#0003.Hub_#0001-2-4. Without that suffix all four boards would share
// one location.
TEST(LibusbDiscovery, BoardsOnOnePortNumberOfTwoHubsHaveTheirOwnLocations) {
  test::UsbTestbed bed;
  bed.Add({"pid=2404", "3", ""});
  bed.Add({"pid=2404", "1.3", ""});
  bed.Add({"pid=2404", "2.3", ""});
  bed.Add({"pid=2404", "2.4.3", ""});
  auto backend = StartLibusb();
  ASSERT_TRUE(backend);
  Texts locations;
  for (const auto& present : backend->PresentInterfaces()) locations.push_back(present.locationInformation);
  std::sort(locations.begin(), locations.end());
  EXPECT_EQ(locations, (Texts{"Port_#0003.Hub_#0001", "Port_#0003.Hub_#0001-1", "Port_#0003.Hub_#0001-2",
                              "Port_#0003.Hub_#0001-2-4"}));
}

TEST(LibusbDiscovery, OpensExclusivelyAndReadsTheDescriptor) {
  test::UsbTestbed bed;
  bed.Add({"pid=8846,bcd=0313", "2", ""});
  auto backend = StartLibusb();
  ASSERT_TRUE(backend);
  CWinUsbDevice device(backend);
  ASSERT_TRUE(device.EnumerateDevices());
  ASSERT_TRUE(device.SelectDevice(0));
  USB_DEVICE_DESCRIPTOR descriptor;
  ASSERT_TRUE(device.GetDeviceDescriptor(&descriptor));
  EXPECT_EQ(descriptor.idProduct, 0x8846);
  EXPECT_EQ(descriptor.bcdDevice, 0x0313);
  std::uint16_t vid = 0, pid = 0;
  ASSERT_TRUE(device.GetVidPid(&vid, &pid));
  EXPECT_EQ(vid, 0x2F61);
  EXPECT_EQ(pid, 0x8846);

  // Another program with its own libusb: the claim is refused, and its probe leaves the board out.
  auto otherBackend = StartLibusb();
  CWinUsbDevice other(otherBackend);
  EXPECT_FALSE(other.EnumerateDevices());
  // Enumeration left the board out, so its path is added by hand to give SelectDevice an entry to
  // try.
  other.AddDevice(device.CurrentPath());
  EXPECT_FALSE(other.SelectDevice(0));
  EXPECT_FALSE(other.IsOpen());

  // Closing frees the board for the second opener, and the first is then refused in its turn.
  device.Close();
  EXPECT_TRUE(other.SelectDevice(0));
  EXPECT_FALSE(device.SelectDevice(0));
}

// The board opens but its interface cannot be claimed (not for being held by
// another opener): the operator sees the initialisation box with libusb's code.
TEST(LibusbDiscovery, AFailedClaimIsReportedWithLibusbsErrorCode) {
  test::UsbTestbed bed;
  const auto board = bed.Add({"pid=2404", "2", ""});
  // libusb's Linux backend turns ENOENT from a claim into LIBUSB_ERROR_NOT_FOUND, the code
  // expected in the box. EBUSY would instead mean that another opener holds the interface.
  bed.FailClaims(board, ENOENT);
  auto backend = StartLibusb();
  ASSERT_TRUE(backend);
  CWinUsbDevice device(backend);
  Texts boxes;
  device.SetMessageBox([&](const std::string& text) { boxes.push_back(text); });
  ASSERT_TRUE(device.EnumerateDevices());
  EXPECT_FALSE(device.SelectDevice(0));
  EXPECT_EQ(boxes, Texts{"WinUsb_Initialize error code:" + std::to_string(LIBUSB_ERROR_NOT_FOUND)});
  EXPECT_FALSE(device.IsOpen());

  // With claims working again, the same device object opens the board without a new enumeration,
  // and the box count stays at one.
  bed.FailClaims(board, 0);
  EXPECT_TRUE(device.SelectDevice(0));
  EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
}  // namespace qx
