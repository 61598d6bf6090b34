// Plug and unplug on the simulated bus reach the device selector through
// libusb's hot-plug events, handed over to the test's thread as the window
// thread would take them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>

#include "LibusbRig.h"
#include "programming/CFWUpdate.h"
#include "usb/DeviceSelector.h"

namespace qx {
namespace {

using Texts = std::vector<std::string>;

struct HotplugRig : test::LibusbRig {
  explicit HotplugRig(const std::vector<test::UsbBoard>& boards = {}) : LibusbRig(boards) {
    selector.RegisterUsbNotification([this](HotplugEvent event, const std::string& path) {
      std::lock_guard lock(mutex);
      events.emplace_back(event, path);
      arrived.notify_one();
    });
    selector.RefreshDeviceList();
  }
  ~HotplugRig() { selector.UnregisterUsbNotification(); }

  // Takes the next event from the backend's thread and handles it here.
  bool DeliverNext(HotplugEvent expected) {
    std::unique_lock lock(mutex);
    if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !events.empty(); })) return false;
    auto [event, path] = events.front();
    events.pop_front();
    lock.unlock();
    EXPECT_EQ(event, expected) << path;
    selector.OnDeviceChange(event, path);
    return true;
  }

  test::RecordingSelectorView view;
  test::RecordingOpenedListener page;
  CDeviceSelector selector{*device, view, page};
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::pair<HotplugEvent, std::string>> events;
};

TEST(LibusbHotplug, ArrivalAndRemovalKeepTheListAndSelectionTrue) {
  HotplugRig rig;
  EXPECT_EQ(rig.view.status, (Texts{" ", "USB BB device not found!\r\n"}));

  const auto first = rig.bed.Add({"pid=8846,bcd=0201", "2", "SN-1"});
  ASSERT_TRUE(rig.DeliverNext(HotplugEvent::Arrival));
  EXPECT_EQ(rig.view.items, Texts{"Port1(sn-1&)"});
  EXPECT_EQ(rig.view.status, (Texts{"QX-M5", "The USB BB device is CONNECTED!\r\n"}));
  EXPECT_EQ(rig.page.chipCodes, std::vector<std::uint16_t>{0x0201});

  const auto second = rig.bed.Add({"pid=2202,bcd=0313", "1.4"});
  ASSERT_TRUE(rig.DeliverNext(HotplugEvent::Arrival));
  EXPECT_EQ(rig.view.items, (Texts{"Port1(sn-1&)", "Port4(1&1)"}));
  EXPECT_EQ(rig.view.selection, 0);
  EXPECT_EQ(rig.page.chipCodes.size(), 1u);

  // Pulling the open board names it by the path its arrival had.
  rig.bed.Remove(first);
  ASSERT_TRUE(rig.DeliverNext(HotplugEvent::Removal));
  EXPECT_EQ(rig.view.items, Texts{"Port4(1&1)"});
  EXPECT_EQ(rig.view.status, (Texts{"PID: 2202", "The USB BB device is CONNECTED!\r\n"}));
  EXPECT_EQ(rig.page.chipCodes.back(), 0x0313);

  rig.bed.Remove(second);
  ASSERT_TRUE(rig.DeliverNext(HotplugEvent::Removal));
  EXPECT_TRUE(rig.view.items.empty());
  EXPECT_EQ(rig.view.status, (Texts{" ", "The USB BB device is DISCONNECTED\r\n"}));
  EXPECT_FALSE(rig.device->IsOpen());
}

TEST(LibusbHotplug, ABoardGoneBetweenListingAndOpeningShowsDisconnected) {
  HotplugRig rig({{"pid=2404", "2"}, {"pid=2207", "3"}});
  ASSERT_EQ(rig.view.items.size(), 2u);
  const int gone = rig.view.items[0] == "Port3(1&0)" ? 0 : 1;
  rig.bed.Remove(rig.sysPaths[1]);
  rig.view.SetComboSelection(gone);
  rig.selector.OnCbnSelchangeDevice();  // before the removal has been handled
  EXPECT_EQ(rig.view.status, (Texts{" ", "The USB BB device is DISCONNECTED\r\n"}));
  ASSERT_TRUE(rig.DeliverNext(HotplugEvent::Removal));
  EXPECT_EQ(rig.view.items, Texts{"Port2(1&0)"});
  EXPECT_EQ(rig.view.status, (Texts{"PID: 2404", "The USB BB device is CONNECTED!\r\n"}));
}

// The burn's data stream on its own thread while the board is pulled out and
// the removal is handled on this one: the stream stops cleanly.
TEST(LibusbHotplug, PullingTheBoardDuringAStreamStopsIt) {
  HotplugRig rig({{"pid=2404,bcd=0100", "2"}, {"pid=2202", "3"}});
  const std::string open = rig.device->CurrentPath();
  const bool pulling2404 = open.find("pid_2404") != std::string::npos;  // libusb decides the order
  const auto sysPath = rig.sysPaths[pulling2404 ? 0 : 1];
  ManualClock clock;
  CWaits waits(clock);
  test::RecordingFwView view;
  CFWUpdate page(*rig.device, view, waits);
  rig.selector.SetBurnInProgress(true);
  auto burn = std::async(std::launch::async, [&] {
    for (int i = 0; i < 1000000; ++i)
      if (!page.WriteDataByte(static_cast<BYTE>(i))) return view.AppendLog("FW Write Aborted!\r\n"), i;
    return -1;
  });
  while (rig.bed.Chip(sysPath)->TransferCount() < 50) std::this_thread::yield();
  rig.bed.Remove(sysPath);
  ASSERT_TRUE(rig.DeliverNext(HotplugEvent::Removal));
  EXPECT_GE(burn.get(), 50);
  EXPECT_EQ(view.LogText(), "FW Write Aborted!\r\n");
  EXPECT_FALSE(rig.device->IsOpen());  // the other board waits for the burn's end
  rig.selector.SetBurnInProgress(false);
  EXPECT_TRUE(rig.device->IsOpen());
  EXPECT_EQ(rig.view.status, (Texts{pulling2404 ? "PID: 2202" : "PID: 2404", "The USB BB device is CONNECTED!\r\n"}));
}

}  // namespace
}  // namespace qx
