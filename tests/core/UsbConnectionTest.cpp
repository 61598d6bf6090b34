// Discovery, opening, closing and removal of the one device connection.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include "protocol/VendorRequest.h"
#include "support/TestSupport.h"
#include "usb/DevicePaths.h"
#include "usb/DeviceSelector.h"
#include "usb/PermissionHint.h"

namespace qx {
namespace {

using test::Board;

// A backend whose interfaces and device files the test controls.
class FakeBackend : public IUsbBackend {
 public:
  // Reports everything to the backend through a plain reference, so the backend must outlive its
  // files. Files are handed out as shared pointers, hence the closed count rises only when the
  // last holder lets go.
  struct File : IUsbDeviceFile {
    explicit File(FakeBackend& owner) : owner(owner) {}
    ~File() override { ++owner.closed; }
    bool Initialize() override { return owner.initializeOk; }
    int LastError() const override { return 5; }
    TransferStatus ControlTransfer(const WINUSB_SETUP_PACKET&, std::uint8_t* data, std::uint32_t length,
                                   std::uint32_t* transferred) override {
      ++owner.transfers;
      // Runs inside the transfer, on the calling thread, so a test can hold a request in flight
      // for as long as it likes.
      if (owner.onTransfer) owner.onTransfer();
      // Without data the recorded stage is empty whatever the length says, which lets tests tell
      // "no data stage" from "32 bytes".
      owner.lastStage.assign(data, data + (data ? length : 0));
      *transferred = length;
      return owner.transferOk ? TransferStatus::Done : TransferStatus::Refused;
    }
    bool GetDeviceDescriptor(USB_DEVICE_DESCRIPTOR& out) override {
      out.idProduct = 0x2404;
      return owner.descriptorOk;
    }
    FakeBackend& owner;
  };

  std::vector<UsbInterface> PresentInterfaces() override {
    std::vector<UsbInterface> present;
    for (const auto& p : paths) present.push_back({p, "", "", {}});
    return present;
  }
  // Opening succeeds for any path, even a malformed one. The recorded list therefore shows exactly
  // which paths got past the device's own checks, and in what order.
  std::shared_ptr<IUsbDeviceFile> OpenExclusive(const std::string& path) override {
    opened.push_back(path);
    return std::make_shared<File>(*this);
  }
  std::string LocationInformation(const std::string&) override { return {}; }
  void SetHotplugHandler(HotplugHandler) override {}

  std::vector<std::string> paths;
  std::vector<std::string> opened;
  bool initializeOk = true;
  bool transferOk = true;
  bool descriptorOk = true;
  std::vector<std::uint8_t> lastStage;
  // Atomic because transfers and closes are counted on worker threads while the test's thread
  // reads them.
  std::atomic<int> closed{0};
  std::atomic<int> transfers{0};
  std::function<void()> onTransfer;
};

// The smallest request, one without a data stage. Its result tells whether the connection let it
// through to an open device.
BOOL SendOneRequest(CWinUsbDevice& device) {
  std::uint32_t moved = 0;
  return device.ControlTransferOut(MakeDataByte(0x11), nullptr, &moved);
}

TEST(UsbDiscovery, ListsPresentSupportedBoardsThatCanBeOpened) {
  auto backend = std::make_shared<EmulatedBackend>();
  CWinUsbDevice device(backend);
  EXPECT_FALSE(device.EnumerateDevices());
  EXPECT_TRUE(device.Devices().empty());

  const auto first = backend->AddBoard(Board("pid=2404"));
  backend->AddBoard(Board("vid=1234,pid=2404"));
  const auto held = backend->AddBoard(Board("pid=2202"));
  const auto third = backend->AddBoard(Board("vid=2d01,pid=8846"));
  auto otherOpener = backend->OpenExclusive(held);  // another process holds it without sharing
  ASSERT_TRUE(device.EnumerateDevices());
  // Of the four boards, the one with vendor 1234 is not supported and the held one cannot be
  // opened, which leaves the first and the last in the order they were added.
  ASSERT_EQ(device.Devices().size(), 2u);
  EXPECT_EQ(device.Devices()[0].devicePath, first);
  EXPECT_EQ(device.Devices()[1].devicePath, third);
  for (const auto& e : device.Devices()) {
    EXPECT_TRUE(e.valid);
    EXPECT_FALSE(e.hDevice);
  }
  EXPECT_FALSE(device.IsOpen());  // the probes were all released
  EXPECT_TRUE(backend->OpenExclusive(first));
}

TEST(UsbDiscovery, VendorMatchIsCaseSensitiveAndEveryInterfaceIsProbed) {
  auto backend = std::make_shared<FakeBackend>();
  backend->paths = {"\\\\?\\USB#VID_2F61&PID_2404#1&0&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
                    "\\\\?\\usb#vid_046d&pid_c077#1&0&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"};
  CWinUsbDevice device(backend);
  // The upper-case VID_2F61 does not count as the supported vendor, so nothing is listed. Both
  // interfaces were opened all the same, which means the probe comes whether or not the vendor
  // matches.
  EXPECT_FALSE(device.EnumerateDevices());
  EXPECT_EQ(backend->opened, backend->paths);
}

TEST(UsbControlLink, OutSendsThirtyTwoBytesOrNoneAndNothingReachesAClosedDevice) {
  auto backend = std::make_shared<FakeBackend>();
  CWinUsbDevice device(backend);
  device.AddDevice(MakeInterfacePath(0x2F61, 0x2404, "1&0&0&1"));
  // Longer than the data stage, so that a transfer taking more than 32 bytes would show.
  std::uint8_t block[40];
  for (int i = 0; i < 40; ++i) block[i] = static_cast<std::uint8_t>(i);
  WINUSB_SETUP_PACKET setup = MakeDataByte(0x11);
  setup.Length = 7;  // not what decides the data stage
  std::uint32_t moved = 99;

  EXPECT_FALSE(device.ControlTransferOut(setup, block, &moved));  // never opened
  USB_DEVICE_DESCRIPTOR descriptor;
  // A non-zero start value proves that a refused call still clears the caller's descriptor. The
  // transferred count is treated the other way: it keeps its 99 when the request never leaves.
  descriptor.bcdDevice = 0x1234;
  EXPECT_FALSE(device.GetDeviceDescriptor(&descriptor));
  EXPECT_EQ(descriptor.bcdDevice, 0);
  EXPECT_EQ(backend->transfers, 0);
  EXPECT_EQ(moved, 99u);

  ASSERT_TRUE(device.SelectDevice(0));
  ASSERT_TRUE(device.ControlTransferOut(setup, block, &moved));
  EXPECT_EQ(backend->lastStage, std::vector<std::uint8_t>(block, block + 32));
  EXPECT_EQ(moved, 32u);
  ASSERT_TRUE(device.ControlTransferOut(setup, nullptr, &moved));
  EXPECT_TRUE(backend->lastStage.empty());

  // A failed transfer leaves the device open; the next one is attempted.
  backend->transferOk = false;
  EXPECT_FALSE(device.ControlTransferOut(setup, nullptr, &moved));
  backend->transferOk = true;
  EXPECT_TRUE(device.IsOpen());
  EXPECT_TRUE(device.ControlTransferOut(setup, nullptr, &moved));
  // Two successful transfers, the failed one and the one after it. The refused call before the
  // opening is not among them.
  EXPECT_EQ(backend->transfers, 4);

  // Removing the open entry is enough to stop requests: the count stays at four and the moved
  // value is not touched.
  device.RemoveDevice(device.Devices()[0].devicePath);
  moved = 99;
  EXPECT_FALSE(device.ControlTransferOut(setup, block, &moved));
  EXPECT_EQ(backend->transfers, 4);
  EXPECT_EQ(moved, 99u);
}

TEST(UsbConnection, SelectOpensClosesAndReopens) {
  test::EmulatedRig rig({Board("pid=2404"), Board("pid=2202")});
  // A reference to the live list, so the handles checked below change with each selection.
  const auto& list = rig.device.Devices();
  ASSERT_TRUE(rig.device.IsOpen());
  // A weak pointer watches the file without holding it. A shared one would keep the exclusive
  // handle alive and the board could not be opened again.
  std::weak_ptr<IUsbDeviceFile> firstHandle = list[0].hDevice;
  ASSERT_FALSE(firstHandle.expired());
  EXPECT_FALSE(list[1].hDevice);

  // Selecting the open entry again closes it and opens it anew.
  ASSERT_TRUE(rig.device.SelectDevice(0));
  EXPECT_TRUE(list[0].hDevice);
  // The path is the same, but the old file is gone: the entry now holds a new one.
  EXPECT_TRUE(firstHandle.expired());

  ASSERT_TRUE(rig.device.SelectDevice(1));
  EXPECT_FALSE(list[0].hDevice);
  EXPECT_EQ(list[1].hDevice, list[1].hWinUsb);

  // An index equal to the list length closes whatever was open.
  EXPECT_FALSE(rig.device.SelectDevice(2));
  EXPECT_FALSE(rig.device.SelectDevice(-1));
  EXPECT_FALSE(rig.device.IsOpen());
  for (const auto& e : list) EXPECT_FALSE(e.hDevice || e.hWinUsb);
  // With nothing open the path is empty, and the descriptor is zeroed, not left at the caller's 7.
  EXPECT_EQ(rig.device.CurrentPath(), "");
  USB_DEVICE_DESCRIPTOR descriptor;
  descriptor.idProduct = 7;
  EXPECT_FALSE(rig.device.GetDeviceDescriptor(&descriptor));
  EXPECT_EQ(descriptor.idProduct, 0);
}

TEST(UsbConnection, CloseClearsEntriesWhosePathDiffersOnlyInCase) {
  test::EmulatedRig rig;
  const std::string upper = ToUpper(rig.device.Devices()[0].devicePath);
  ASSERT_TRUE(rig.device.AddDevice(upper));  // an exact-case duplicate only
  ASSERT_TRUE(rig.device.SelectDevice(1));   // opens the same board through the other spelling
  rig.device.Close();
  // Both entries name one board, so a handle left behind in either spelling would keep it held and
  // the reopening below would fail.
  for (const auto& e : rig.device.Devices()) EXPECT_FALSE(e.hDevice || e.hWinUsb);
  EXPECT_TRUE(rig.backend->OpenExclusive(upper));  // released
}

TEST(UsbConnection, ABoardHeldElsewhereCannotBeSelectedAndShowsNoMessageBox) {
  test::EmulatedRig rig({Board("pid=2404"), Board("pid=2202")});
  std::vector<std::string> boxes;
  rig.device.SetMessageBox([&](const std::string& text) { boxes.push_back(text); });
  // Has to stay alive through the selection, since the board is free again once this handle goes.
  auto elsewhere = rig.backend->OpenExclusive(rig.device.Devices()[1].devicePath);
  EXPECT_FALSE(rig.device.SelectDevice(1));
  // The first board was open until now. Selecting closes it before the new opening is tried, so a
  // failed selection leaves nothing open.
  EXPECT_FALSE(rig.device.IsOpen());
  EXPECT_TRUE(boxes.empty());
}

TEST(UsbConnection, FailedInitialisationShowsItsErrorAndReleasesTheFile) {
  auto backend = std::make_shared<FakeBackend>();
  CWinUsbDevice device(backend);
  std::vector<std::string> boxes;
  device.SetMessageBox([&](const std::string& text) { boxes.push_back(text); });
  backend->initializeOk = false;
  device.AddDevice(MakeInterfacePath(0x2F61, 0x2404, "1&0&0&1"));
  EXPECT_FALSE(device.SelectDevice(0));
  // The 5 is what the fake file gives as its last error.
  EXPECT_EQ(boxes, std::vector<std::string>{"WinUsb_Initialize error code:5"});
  // The file was opened before its initialisation failed, so it has to be released again;
  // otherwise the board would stay held with no entry using it.
  EXPECT_EQ(backend->closed, 1);
  EXPECT_FALSE(device.IsOpen());
}

// The box waits for the operator: meanwhile another thread (the burn's) must
// still get through the connection.
TEST(UsbConnection, TheInitialisationBoxLeavesTheConnectionFreeForOtherThreads) {
  auto backend = std::make_shared<FakeBackend>();
  CWinUsbDevice device(backend);
  backend->initializeOk = false;
  device.AddDevice(MakeInterfacePath(0x2F61, 0x2404, "1&0&0&1"));
  bool otherThreadGotThrough = false;
  std::future<BOOL> other;  // outlives the box, so a blocked request never blocks the box
  device.SetMessageBox([&](const std::string&) {
    // The request runs while SelectDevice is still waiting for the box to return. If the
    // connection were locked during the box, this thread would wait for the box and the box for
    // this thread.
    other = std::async(std::launch::async, [&] { return SendOneRequest(device); });
    // The time limit turns such a deadlock into a failed check, where a plain wait would hang the
    // test run.
    otherThreadGotThrough = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  });
  EXPECT_FALSE(device.SelectDevice(0));
  EXPECT_TRUE(otherThreadGotThrough);
  EXPECT_FALSE(other.get());
  EXPECT_EQ(backend->transfers, 0);  // the file was never usable
}

// The opening got through but the device said nothing: it stays open, and the
// firmware page keeps what it had from the previous board.
TEST(UsbConnection, ADescriptorFailureLeavesTheDeviceOpenAndSkipsTheHandOff) {
  auto backend = std::make_shared<FakeBackend>();
  backend->paths = {MakeInterfacePath(0x2F61, 0x2404, "1&0&0&1"), MakeInterfacePath(0x2D01, 0x8846, "1&0&0&2")};
  CWinUsbDevice device(backend);
  test::RecordingSelectorView view;
  test::RecordingOpenedListener page;
  CDeviceSelector selector(device, view, page);
  selector.RefreshDeviceList();
  // The refresh has opened the first board and handed its chip code to the page once. This is the
  // state that must survive the failure below.
  ASSERT_EQ(page.chipCodes.size(), 1u);
  ASSERT_EQ(device.m_wPid, 0x2404);

  backend->descriptorOk = false;
  view.SetComboSelection(1);
  selector.OnCbnSelchangeDevice();
  EXPECT_EQ(view.status, (std::vector<std::string>{" ", "The USB BB device is DISCONNECTED\r\n"}));
  EXPECT_TRUE(device.IsOpen());
  // The connection has moved to the second board, while the ids checked below still describe the
  // first one. Code reading m_wPid or m_wVid after a descriptor failure therefore sees the
  // previous board.
  EXPECT_EQ(device.CurrentPath(), backend->paths[1]);
  EXPECT_EQ(page.chipCodes.size(), 1u);
  EXPECT_EQ(device.m_wPid, 0x2404);
  EXPECT_EQ(device.m_wVid, 0x2F61);
}

TEST(UsbConnection, OverlongOrMalformedPathsAreNeverOpened) {
  auto backend = std::make_shared<FakeBackend>();
  CWinUsbDevice device(backend);
  const std::string fits = MakeInterfacePath(0x2F61, 0x2404, "x");
  // Pads the path to exactly 259 units, the longest that still leaves room for a terminator in
  // 260.
  const std::string longest = fits + std::string(259 - fits.size(), 'a');
  device.AddDevice(longest + "a");           // 260 units: no room for the terminator
  device.AddDevice(longest);                 // 259 units
  device.AddDevice(fits + "\xE4\xB8\xAD");   // one UTF-16 unit for three bytes
  device.AddDevice("vid_2f61");              // too short for the fixed positions
  EXPECT_FALSE(device.SelectDevice(0));
  // The overlong path was turned down before the backend was asked at all.
  EXPECT_TRUE(backend->opened.empty());
  EXPECT_TRUE(device.SelectDevice(1));
  EXPECT_TRUE(device.SelectDevice(2));
  // The fake opens this short path, so the ids are read from a text that ends before their
  // positions. They come out as 0, and the start values of 1 show that they were really written.
  ASSERT_TRUE(device.SelectDevice(3));
  std::uint16_t vid = 1, pid = 1;
  EXPECT_TRUE(device.GetVidPid(&vid, &pid));
  EXPECT_EQ(vid, 0);
  EXPECT_EQ(pid, 0);
}

TEST(UsbDeviceList, AddAndRemoveFollowTheirMatchingRules) {
  test::EmulatedRig rig({Board("pid=2404"), Board("pid=2202")});
  auto& device = rig.device;
  // Copies, because the entries they come from are removed further down.
  const std::string first = device.Devices()[0].devicePath;
  const std::string second = device.Devices()[1].devicePath;

  EXPECT_FALSE(device.AddDevice(first));                         // exact match
  EXPECT_FALSE(device.RemoveDevice("\\\\?\\usb#vid_2f61&pid_0000#none"));  // not listed
  EXPECT_EQ(device.Devices().size(), 2u);

  // The result tells whether the removed board counted as the open one, not whether an entry went:
  // the list shrinks here although the call returns false.
  EXPECT_FALSE(device.RemoveDevice(ToUpper(second)));  // not the open one; matched ignoring case
  EXPECT_EQ(device.Devices().size(), 1u);
  EXPECT_TRUE(device.IsOpen());

  const auto traceBefore = rig.trace.Lines().size();
  EXPECT_TRUE(device.RemoveDevice(first));  // the open one
  EXPECT_FALSE(device.IsOpen());
  EXPECT_FALSE(SendOneRequest(device));
  EXPECT_EQ(rig.trace.Lines().size(), traceBefore);  // refused before reaching any device
  EXPECT_TRUE(rig.backend->OpenExclusive(second));
  EXPECT_FALSE(rig.backend->OpenExclusive(first));  // the interface handle is held until Close
  device.Close();
  EXPECT_TRUE(rig.backend->OpenExclusive(first));

  // With nothing open, any listed board counts as the open one.
  device.AddDevice(second);
  EXPECT_TRUE(device.RemoveDevice(second));
}

// The burn thread's transfer and the window thread's close must not overlap:
// the file is released only after the transfer in flight has returned.
TEST(UsbConnection, CloseWaitsForTheTransferInFlight) {
  auto backend = std::make_shared<FakeBackend>();
  CWinUsbDevice device(backend);
  device.AddDevice(MakeInterfacePath(0x2F61, 0x2404, "1&0&0&1"));
  ASSERT_TRUE(device.SelectDevice(0));
  // The first promise tells the test that the transfer has begun, the second lets it finish.
  // Without the first, the close could win the race and the test would prove nothing.
  std::promise<void> inTransfer, release;
  auto released = release.get_future().share();
  backend->onTransfer = [&] {
    inTransfer.set_value();
    released.wait();
    // Checked on the burn thread after its release but before the transfer returns, the last
    // moment at which the file must still be open.
    EXPECT_EQ(backend->closed, 0);
  };
  auto burn = std::async(std::launch::async, [&] { return SendOneRequest(device); });
  inTransfer.get_future().wait();
  // Removal alone keeps the interface handle, so only the Close after it releases the file.
  auto closing = std::async(std::launch::async, [&] { device.RemoveDevice(device.Devices()[0].devicePath); device.Close(); });
  // Still waiting after 50 ms means the close is held back by the transfer. A slow machine can
  // only make the wait longer, never fail this check.
  EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.set_value();
  closing.get();
  EXPECT_TRUE(burn.get());
  EXPECT_EQ(backend->closed, 1);
  // The hook sets its promise once; a second run would throw.
  backend->onTransfer = nullptr;
  EXPECT_FALSE(SendOneRequest(device));
  EXPECT_EQ(backend->transfers, 1);
}

}  // namespace
}  // namespace qx

namespace qx {
namespace {

TEST(UsbPermissions, BoardsWithoutAccessAreLeftOutAndNamedWithTheFix) {
  auto backend = std::make_shared<EmulatedBackend>();
  backend->AddBoard(test::Board("pid=2404,port=2"));
  const auto denied = backend->AddBoard(test::Board("pid=2202,port=5"));
  // While every board can be opened there is nothing to tell the operator.
  EXPECT_EQ(PermissionHint(*backend), "");
  backend->DenyAccess(denied);
  CWinUsbDevice device(backend);
  ASSERT_TRUE(device.EnumerateDevices());
  EXPECT_EQ(device.Devices().size(), 1u);
  EXPECT_EQ(PermissionHint(*backend),
            std::string("USB BB device Port5(6&2f1c0a05) present but not accessible (no permission): install the udev "
                        "rule ") +
                UdevRulePath() +
                " (cmake --install), run \"sudo udevadm control --reload-rules && sudo udevadm trigger\", then "
                "unplug and replug the board");
}

}  // namespace
}  // namespace qx
