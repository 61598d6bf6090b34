// The device combo, the status bar and the hand-off to the firmware page while
// boards are plugged in, pulled out and picked.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "usb/DeviceSelector.h"
#include "usb/DevicePaths.h"

namespace qx {
namespace {

using test::Board;
using Texts = std::vector<std::string>;
using Codes = std::vector<std::uint16_t>;

// Connects the emulated bus to the selector the way the main window would. A board plugged or
// pulled through the rig has been handled when the call returns, so tests check the view right
// after it.
struct SelectorRig {
  explicit SelectorRig(const std::vector<std::string>& boards = {}) {
    // Boards given here are added before the notification is registered, so the selector learns of
    // them from the refresh, as with boards present at program start.
    for (const auto& b : boards) backend->AddBoard(Board(b));
    selector.RegisterUsbNotification([this](HotplugEvent e, const std::string& p) { selector.OnDeviceChange(e, p); });
    selector.RefreshDeviceList();
  }
  std::string Plug(const std::string& board) { return backend->AddBoard(Board(board)); }
  void Pull(const std::string& path) { backend->RemoveBoard(path); }
  std::string OpenPath() { return device.CurrentPath(); }

  // The order matters: the device needs the backend, and the selector needs the device, the view
  // and the page, so it is built last and destroyed first.
  std::shared_ptr<EmulatedBackend> backend = std::make_shared<EmulatedBackend>();
  CWinUsbDevice device{backend};
  test::RecordingSelectorView view;
  test::RecordingOpenedListener page;
  CDeviceSelector selector{device, view, page};
};

TEST(DeviceSelector, StartWithoutBoardThenPlugOne) {
  SelectorRig rig;
  EXPECT_EQ(rig.view.status, (Texts{" ", "USB BB device not found!\r\n"}));
  EXPECT_TRUE(rig.view.items.empty());
  EXPECT_EQ(rig.view.selection, -1);

  const auto path = rig.Plug("pid=2202,bcd=0313,port=4");
  EXPECT_EQ(rig.view.items, Texts{"Port4(6&2f1c0a04)"});
  EXPECT_EQ(rig.view.selection, 0);
  EXPECT_EQ(rig.OpenPath(), path);
  EXPECT_EQ(rig.view.status, (Texts{"PID: 2202", "The USB BB device is CONNECTED!\r\n"}));
  EXPECT_EQ(rig.page.chipCodes, Codes{0x0313});
  EXPECT_EQ(rig.device.m_wPid, 0x2202);
  EXPECT_EQ(rig.device.m_wVid, 0x2F61);
}

TEST(DeviceSelector, StartWithTwoOpensTheFirstAndKeepsItWhenAnotherArrives) {
  SelectorRig rig({"pid=8846,bcd=0201,port=1", "pid=2404,port=2"});
  EXPECT_EQ(rig.view.items, (Texts{"Port1(6&2f1c0a01)", "Port2(6&2f1c0a02)"}));
  EXPECT_EQ(rig.view.status, (Texts{"QX-M5", "The USB BB device is CONNECTED!\r\n"}));
  const auto first = rig.OpenPath();
  EXPECT_EQ(first, rig.backend->BoardPaths()[0]);

  rig.Plug("pid=2404,port=3");
  // The same path in upper case must be recognized as already listed; otherwise the combo would
  // have four entries.
  rig.selector.OnDeviceChange(HotplugEvent::Arrival, ToUpper(rig.backend->BoardPaths()[2]));  // a repeated arrival
  EXPECT_EQ(rig.view.items.size(), 3u);
  EXPECT_EQ(rig.view.selection, 0);
  EXPECT_EQ(rig.OpenPath(), first);
  EXPECT_EQ(rig.page.chipCodes, Codes{0x0201});  // nothing was reopened
}

// Removing a board that isn't open still closes and reopens the open one. The page therefore gets
// a third chip code although the path is unchanged, and the selection moves from 1 to 0 with the
// shorter list.
TEST(DeviceSelector, PullingAnotherBoardReopensTheOneLeft) {
  SelectorRig rig({"pid=2404,port=1", "pid=2202,port=2"});
  rig.view.SetComboSelection(1);
  rig.selector.OnCbnSelchangeDevice();
  ASSERT_EQ(rig.page.chipCodes.size(), 2u);
  const auto second = rig.OpenPath();

  rig.Pull(rig.backend->BoardPaths()[0]);
  EXPECT_EQ(rig.view.items, Texts{"Port2(6&2f1c0a02)"});
  EXPECT_EQ(rig.view.selection, 0);
  EXPECT_EQ(rig.page.chipCodes.size(), 3u);  // closed and opened again
  EXPECT_EQ(rig.OpenPath(), second);
  EXPECT_EQ(rig.view.status[1], "The USB BB device is CONNECTED!\r\n");
}

TEST(DeviceSelector, PullingTheOpenBoardOpensTheFirstRemaining) {
  SelectorRig rig({"pid=2404,port=1", "pid=2202,port=2"});
  rig.Pull(rig.backend->BoardPaths()[0]);
  EXPECT_EQ(rig.view.items, Texts{"Port2(6&2f1c0a02)"});
  // BoardPaths has already lost the pulled board, so index 0 is now the former second one.
  EXPECT_EQ(rig.OpenPath(), rig.backend->BoardPaths()[0]);
  EXPECT_EQ(rig.view.status, (Texts{"PID: 2202", "The USB BB device is CONNECTED!\r\n"}));

  rig.Pull(rig.backend->BoardPaths()[0]);
  EXPECT_TRUE(rig.view.items.empty());
  EXPECT_EQ(rig.view.status, (Texts{" ", "The USB BB device is DISCONNECTED\r\n"}));
  EXPECT_FALSE(rig.device.IsOpen());
  // Closing leaves the last product number in place; IsOpen is what tells whether a device is
  // there.
  EXPECT_EQ(rig.device.m_wPid, 0x2202);
}

TEST(DeviceSelector, WithNothingOpenAnyRemovalReopensTheFirst) {
  SelectorRig rig({"pid=2404,port=1", "pid=2202,port=2", "pid=2207,port=3"});
  // Holds the second board for the rest of the test, so the selector can't open it.
  auto elsewhere = rig.backend->OpenExclusive(rig.backend->BoardPaths()[1]);
  rig.view.SetComboSelection(1);
  rig.selector.OnCbnSelchangeDevice();  // fails: held by another opener
  EXPECT_EQ(rig.view.status, (Texts{" ", "The USB BB device is DISCONNECTED\r\n"}));
  EXPECT_FALSE(rig.device.IsOpen());

  // The pulled board was neither open nor selected. With nothing open, the removal still leads to
  // the first board being opened.
  rig.Pull(rig.backend->BoardPaths()[2]);
  EXPECT_EQ(rig.view.items.size(), 2u);
  EXPECT_EQ(rig.view.selection, 0);
  EXPECT_EQ(rig.OpenPath(), rig.backend->BoardPaths()[0]);
}

// The selection is restored by name, and among equal names the last match wins. So it can point at
// a board other than the open one, which stays open and is not announced to the page again.
TEST(DeviceSelector, EqualNamesSelectTheLaterOne) {
  // Two marker boards on port 3 of different hubs carry the same name.
  SelectorRig rig({"pid=2404,serial=quarvex,port=3", "pid=2202,port=5"});
  rig.Plug("pid=2404,serial=QUARVEX,vid=2d01,port=3");
  EXPECT_EQ(rig.view.items, (Texts{"Port3(Quarvex)", "Port5(6&2f1c0a05)", "Port3(Quarvex)"}));
  EXPECT_EQ(rig.view.selection, 2);
  EXPECT_EQ(rig.OpenPath(), rig.backend->BoardPaths()[0]);  // the selection moved, the device did not
  EXPECT_EQ(rig.page.chipCodes.size(), 1u);
}

TEST(DeviceSelector, NotificationsAreFilteredAndLowerCased) {
  SelectorRig rig({"pid=2404,port=1"});
  // A foreign vendor's path is ignored, and the list keeps its single entry.
  rig.selector.OnDeviceChange(HotplugEvent::Arrival, "\\\\?\\USB#VID_046D&PID_C077#1#{X}");
  EXPECT_EQ(rig.view.items.size(), 1u);
  EXPECT_TRUE(rig.selector.OnDeviceChange(HotplugEvent::Arrival, "\\\\?\\USB#VID_2D01&PID_2404#ABC#{X}"));
  ASSERT_EQ(rig.device.Devices().size(), 2u);
  EXPECT_EQ(rig.device.Devices()[1].devicePath, "\\\\?\\usb#vid_2d01&pid_2404#abc#{x}");
  // The instance here is just "abc", and its last character is taken as the port.
  EXPECT_EQ(rig.view.items[1], "Portc(abc&)");

  // A removal of a path that is not listed refills the combo and keeps the selection.
  rig.selector.OnDeviceChange(HotplugEvent::Removal, "\\\\?\\usb#vid_2f61&pid_9999#zz#{x}");
  EXPECT_EQ(rig.view.items.size(), 2u);
  EXPECT_EQ(rig.view.selection, 0);
  EXPECT_EQ(rig.page.chipCodes.size(), 1u);
}

// The two ways to end without a selection differ in their text: the combo handler's ends with an
// exclamation mark, that of OpenSelectedDevice does not. Neither closes the open device.
TEST(DeviceSelector, NoSelectionShowsTheDisconnectedTexts) {
  SelectorRig rig({"pid=2404,port=1"});
  rig.view.SetComboSelection(-1);
  rig.selector.OnCbnSelchangeDevice();
  EXPECT_EQ(rig.view.status, (Texts{" ", "The USB BB device is DISCONNECTED!\r\n"}));
  rig.selector.OpenSelectedDevice(0);
  EXPECT_EQ(rig.view.status, (Texts{" ", "The USB BB device is DISCONNECTED\r\n"}));
  EXPECT_TRUE(rig.device.IsOpen());  // nothing was closed
}

// While a burn runs, the list follows each change but no device is opened, so the page's count of
// chip codes stays at 2. A choice made meanwhile is kept and carried out when the burn ends.
TEST(DeviceSelector, ABurnKeepsItsDeviceUntilItEnds) {
  SelectorRig rig({"pid=2404,port=1", "pid=2202,port=2", "pid=2207,port=3"});
  rig.view.SetComboSelection(1);
  rig.selector.OnCbnSelchangeDevice();
  const auto burning = rig.OpenPath();
  rig.selector.SetBurnInProgress(true);

  rig.view.SetComboSelection(2);
  rig.selector.OnCbnSelchangeDevice();
  rig.Pull(rig.backend->BoardPaths()[0]);  // leaves the burning board at index 0 of two
  rig.Plug("pid=2404,port=4");
  EXPECT_EQ(rig.OpenPath(), burning);
  EXPECT_EQ(rig.page.chipCodes.size(), 2u);
  EXPECT_EQ(rig.view.items.size(), 3u);

  rig.selector.SetBurnInProgress(false);  // the operator's last choice is opened now
  // With the first board gone, index 1 is the board on port 3, the one chosen during the burn.
  EXPECT_EQ(rig.OpenPath(), rig.backend->BoardPaths()[1]);
  EXPECT_EQ(rig.page.chipCodes.size(), 3u);
  // Nothing is pending any more, so ending again must not reopen the device.
  rig.selector.SetBurnInProgress(false);
  EXPECT_EQ(rig.page.chipCodes.size(), 3u);

  // Pulling the burning board stops its transfers at once; the reopen waits.
  rig.selector.SetBurnInProgress(true);
  // Unlike a new choice, the loss of the burning board takes effect at once: the device is closed
  // and the status says so. Opening one of the boards left is put off until the burn has ended.
  rig.Pull(rig.OpenPath());
  EXPECT_FALSE(rig.device.IsOpen());
  EXPECT_EQ(rig.view.status[1], "The USB BB device is DISCONNECTED\r\n");
  rig.selector.SetBurnInProgress(false);
  EXPECT_TRUE(rig.device.IsOpen());
  EXPECT_EQ(rig.view.status[1], "The USB BB device is CONNECTED!\r\n");
}

}  // namespace
}  // namespace qx
