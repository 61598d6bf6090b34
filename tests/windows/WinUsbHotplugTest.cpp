// The Windows backend on a fake system with boards: the paths each facility
// spells its own way, drivers that bind late, boards pulled with handles open
// or in the middle of a burn, and the station and the single-board selector
// on top of it all.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>

#include "FakeWinUsbSystem.h"
#include "production/ImageSnapshot.h"
#include "production/Station.h"
#include "protocol/VendorRequest.h"
#include "support/ProductionTestSupport.h"
#include "usb/DevicePaths.h"
#include "usb/DeviceSelector.h"
#include "usb/backends/WinUsbBackend.h"

namespace qx {
namespace {

using test::FakeBoard;
using test::FakeWinUsbSystem;

// Short enough to keep the tests quick, long enough for a late driver's few failures.
constexpr auto kDriverBindWait = std::chrono::milliseconds(300);

// The backend's options on the fake system, whose time passes once it has
// delivered what it was announcing: a removal's grace costs no sleep.
WinUsbBackendOptions QuickOptions(const std::shared_ptr<FakeWinUsbSystem>& system,
                                  std::function<void()> whileWaiting = {}) {
  WinUsbBackendOptions options{kDriverBindWait, std::chrono::milliseconds(5)};
  options.pause = [system, whileWaiting](std::chrono::milliseconds) {
    if (whileWaiting) whileWaiting();
    system->WaitForAnnouncements();
  };
  return options;
}

struct FakeSystemFixture : ::testing::Test {
  std::shared_ptr<FakeWinUsbSystem> system = std::make_shared<FakeWinUsbSystem>();
  std::shared_ptr<WinUsbBackend> backend = WinUsbBackend::Create(system, QuickOptions(system));

  // Every announcement delivered and handled.
  void Settle() {
    system->WaitForAnnouncements();
    backend->WaitForEvents();
  }
  void TearDown() override {
    Settle();
    EXPECT_EQ(system->CallsFromNotificationThread(), 0);
    EXPECT_EQ(system->BadHandleCalls(), 0);
  }
};

using Events = std::vector<std::pair<HotplugEvent, std::string>>;

TEST_F(FakeSystemFixture, NotificationPathsReachTheHandlerAsSetupApiSpellsThem) {
  Events events;
  backend->SetHotplugHandler([&](HotplugEvent event, const std::string& path) {
    events.emplace_back(event, path);
    // Slow work of the kind a station does, which must not run on the system's thread.
    backend->PresentInterfaces();
    backend->LocationInformation("SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_2F61&PID_2404\\X");
  });
  const std::string path = system->Plug({});
  ASSERT_EQ(path, ToLower(path));
  Settle();
  ASSERT_EQ(backend->PresentInterfaces().size(), 1u);
  EXPECT_EQ(backend->PresentInterfaces()[0].path, path);
  EXPECT_EQ(backend->PresentInterfaces()[0].locationInformation, "Port_#0001.Hub_#0001");
  system->Pull(path);
  Settle();
  EXPECT_EQ(events, (Events{{HotplugEvent::Arrival, path}, {HotplugEvent::Removal, path}}));
  EXPECT_TRUE(backend->PresentInterfaces().empty());
}

TEST_F(FakeSystemFixture, AnOpeningRightAfterAnArrivalWaitsForTheDriver) {
  struct Case {
    const char* name;
    int unboundOpenings;
    bool atInitialize;
    bool opens;
  };
  const Case cases[] = {
      {"no device object yet", 3, false, true},
      {"WinUSB not ready yet", 3, true, true},
      {"a driver that never binds", 1000, false, false},
      {"WinUSB that never binds", 1000, true, false},
  };
  int port = 1;
  for (const auto& c : cases) {
    FakeBoard board;
    board.port = port++;
    board.unboundOpenings = c.unboundOpenings;
    board.unboundAtInitialize = c.atInitialize;
    const std::string path = system->Plug(board);
    Settle();
    const auto started = std::chrono::steady_clock::now();
    const auto file = backend->OpenExclusive(path);
    const auto took = std::chrono::steady_clock::now() - started;
    const bool initialised = file && file->Initialize();
    EXPECT_EQ(initialised, c.opens) << c.name;
    if (!c.opens) {
      EXPECT_GE(took, kDriverBindWait / 2) << c.name;
      // WinUSB's own error reaches the operator's message.
      if (c.atInitialize) {
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(file->LastError(), static_cast<int>(kErrorBadCommand)) << c.name;
      } else {
        EXPECT_FALSE(file) << c.name;
      }
    }
  }
}

TEST_F(FakeSystemFixture, OnlyARecentArrivalIsWaitedFor) {
  FakeBoard late;
  late.unboundOpenings = 1000;
  const std::string path = system->Plug(late);
  Settle();
  std::this_thread::sleep_for(kDriverBindWait);
  const int before = system->CreateFileCalls(path);
  EXPECT_FALSE(backend->OpenExclusive(path));
  EXPECT_EQ(system->CreateFileCalls(path), before + 1);

  // Held by another opener: refused at once, once the arrival is old.
  FakeBoard other;
  other.port = 2;
  const std::string held = system->Plug(other);
  Settle();
  const auto first = backend->OpenExclusive(held);
  ASSERT_TRUE(first && first->Initialize());
  std::this_thread::sleep_for(kDriverBindWait);
  const int calls = system->CreateFileCalls(held);
  EXPECT_FALSE(backend->OpenExclusive(held));
  EXPECT_EQ(system->CreateFileCalls(held), calls + 1);
}

TEST_F(FakeSystemFixture, APulledBoardsHandlesAreClosedAndItOpensWhenPluggedBack) {
  Events events;
  backend->SetHotplugHandler([&](HotplugEvent event, const std::string& path) { events.emplace_back(event, path); });
  const std::string path = system->Plug({});
  Settle();
  auto file = backend->OpenExclusive(path);
  ASSERT_TRUE(file && file->Initialize());
  EXPECT_EQ(system->OpenHandles(path), 2);  // the file and WinUSB's

  system->Pull(path);
  Settle();
  EXPECT_EQ(system->OpenHandles(path), 0);  // while the connection still holds its file
  WINUSB_SETUP_PACKET setup{0xC0, 0x01, 0, 0, 1};
  std::uint8_t byte = 0;
  EXPECT_EQ(file->ControlTransfer(setup, &byte, 1, nullptr), TransferStatus::Vanished);
  EXPECT_EQ(file->LastError(), static_cast<int>(kErrorDeviceNotConnected));

  // Announced again only because the old handles are gone.
  EXPECT_EQ(system->Plug({}), path);
  Settle();
  EXPECT_EQ(events.size(), 3u);
  const auto again = backend->OpenExclusive(path);
  ASSERT_TRUE(again && again->Initialize());
  USB_DEVICE_DESCRIPTOR descriptor{};
  EXPECT_TRUE(again->GetDeviceDescriptor(descriptor));
  EXPECT_EQ(descriptor.idProduct, 0x2404);
  file.reset();  // the connection lets go of the pulled board's file: nothing closed twice
}

// A board pulled during a transfer fails it as a stall does, and stays listed
// until the system has processed its removal: the removal notice, not the
// list, tells the two apart. A stall with no notice in the grace is refused.
TEST(WinUsbRemoval, ABoardPulledDuringATransferHasVanishedWhileStillListed) {
  struct Case {
    const char* name;
    FakeBoard board;
    TransferStatus status;
  };
  FakeBoard pulled, stalled;
  pulled.pulledDuringTransfer = 1;
  stalled.description = "pid=2404,bcd=011f,stall=DATA_BYTE";
  const Case cases[] = {{"pulled", pulled, TransferStatus::Vanished}, {"stalled", stalled, TransferStatus::Refused}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto system = std::make_shared<FakeWinUsbSystem>();
    std::shared_ptr<WinUsbBackend> backend;
    int pauses = 0;
    std::size_t listedAtFirstPause = 0;
    // The system is busy: its announcements go out once the backend waits.
    backend = WinUsbBackend::Create(system, QuickOptions(system, [&] {
                                      if (pauses++ == 0) listedAtFirstPause = backend->PresentInterfaces().size();
                                      system->HoldAnnouncements(false);
                                    }));
    const std::string path = system->Plug(c.board);
    system->WaitForAnnouncements();
    const auto file = backend->OpenExclusive(path);
    ASSERT_TRUE(file && file->Initialize());
    system->HoldAnnouncements(true);
    EXPECT_EQ(file->ControlTransfer(MakeDataByte(0x12), nullptr, 0, nullptr), c.status);
    EXPECT_GE(pauses, 1);
    EXPECT_EQ(listedAtFirstPause, 1u);  // pulled or stalled, the board was listed still
    system->HoldAnnouncements(false);
    system->WaitForAnnouncements();
    backend->WaitForEvents();
    EXPECT_EQ(backend->PresentInterfaces().empty(), c.board.pulledDuringTransfer != 0);
  }
}

TEST_F(FakeSystemFixture, ControlTransfersLongerThanWinUsbTakesAreRefused) {
  const std::string path = system->Plug({});
  Settle();
  const auto file = backend->OpenExclusive(path);
  ASSERT_TRUE(file && file->Initialize());
  std::vector<std::uint8_t> data(4097);
  WINUSB_SETUP_PACKET setup{0x40, 0x01, 0, 0, 0};
  EXPECT_EQ(file->ControlTransfer(setup, data.data(), 4097, nullptr), TransferStatus::TooLarge);
  EXPECT_EQ(file->LastError(), static_cast<int>(kErrorInvalidParameter));
}

// Counts each board's arrivals and departures as the station reports them.
class StationRecorder : public test::ProductionRecorder {
 public:
  void BoardArrived(const BoardIdentity& board) override {
    std::lock_guard lock(m_mutex);
    ++arrived[board.path];
  }
  void BoardLeft(const BoardIdentity& board) override {
    std::lock_guard lock(m_mutex);
    ++left[board.path];
  }
  std::map<std::string, int> Arrived() {
    std::lock_guard lock(m_mutex);
    return arrived;
  }
  std::map<std::string, int> Left() {
    std::lock_guard lock(m_mutex);
    return left;
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, int> arrived, left;
};

TEST_F(FakeSystemFixture, AStationBurnsEachArrivingBoardOnceAndSeesEachRemoval) {
  test::TempDir dir;
  std::string image(2048, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 3);
  StationRecorder recorder;
  Station station(backend, test::ManualClockJob(dir.Write("fw.bin", image)), recorder);

  FakeBoard present;
  present.port = 1;
  const std::string atStart = system->Plug(present);
  Settle();
  station.StartStation({});

  FakeBoard plain, lateDriver, pulled;
  plain.port = 2;
  lateDriver.port = 3;
  lateDriver.unboundOpenings = 4;
  pulled.port = 4;
  pulled.pulledDuringTransfer = 300;  // in the middle of the image's stream
  const std::string plainPath = system->Plug(plain);
  const std::string latePath = system->Plug(lateDriver);
  const std::string pulledPath = system->Plug(pulled);
  ASSERT_TRUE(recorder.WaitFinished(4));
  for (const auto& path : {atStart, plainPath, latePath}) system->Pull(path);
  Settle();
  station.Stop();
  station.Wait(nullptr, std::chrono::milliseconds(20));

  for (const auto& path : {atStart, plainPath, latePath}) {
    const auto records = recorder.Records(path);
    ASSERT_EQ(records.size(), 1u) << path;
    EXPECT_TRUE(records[0].passed) << path << ": " << records[0].reason;
    EXPECT_TRUE(records[0].verified) << path;
  }
  const auto failed = recorder.Records(pulledPath);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_FALSE(failed[0].passed);
  // WinUSB ends the transfer the board was pulled in as it ends a stall: the record still tells them apart.
  EXPECT_NE(failed[0].detail.find("the board vanished at transfer 300,"), std::string::npos) << failed[0].detail;
  const std::map<std::string, int> once{{atStart, 1}, {plainPath, 1}, {latePath, 1}, {pulledPath, 1}};
  EXPECT_EQ(recorder.Arrived(), once);
  EXPECT_EQ(recorder.Left(), once);
  for (const auto& path : {atStart, plainPath, latePath, pulledPath}) EXPECT_EQ(system->OpenHandles(path), 0) << path;
  EXPECT_EQ(station.Tally().boards, 4);
}

TEST_F(FakeSystemFixture, TheSingleBoardSelectorFollowsArrivalsAndRemovals) {
  CWinUsbDevice device(backend);
  test::RecordingSelectorView view;
  test::RecordingOpenedListener page;
  CDeviceSelector selector(device, view, page);
  // The window's thread takes the events the backend's thread posts.
  std::mutex posted;
  std::deque<std::pair<HotplugEvent, std::string>> queue;
  selector.RegisterUsbNotification([&](HotplugEvent event, const std::string& path) {
    std::lock_guard lock(posted);
    queue.emplace_back(event, path);
  });
  const auto dispatch = [&] {
    Settle();
    std::lock_guard lock(posted);
    for (; !queue.empty(); queue.pop_front()) selector.OnDeviceChange(queue.front().first, queue.front().second);
  };
  selector.RefreshDeviceList();
  EXPECT_EQ(view.status[1], kTextDeviceNotFound);

  FakeBoard first;
  first.port = 3;
  first.description = "pid=8846,bcd=021f";
  FakeBoard second;
  second.port = 5;
  const std::string firstPath = system->Plug(first);
  dispatch();
  EXPECT_EQ(view.items, std::vector<std::string>{"Port3(5&2a3b4c5d)"});
  EXPECT_EQ(view.status, (std::vector<std::string>{"QX-M5", kTextConnected}));
  EXPECT_EQ(device.CurrentPath(), firstPath);

  const std::string secondPath = system->Plug(second);
  dispatch();
  EXPECT_EQ(view.items, (std::vector<std::string>{"Port3(5&2a3b4c5d)", "Port5(5&2a3b4c5d)"}));
  EXPECT_EQ(view.selection, 0);
  EXPECT_EQ(device.CurrentPath(), firstPath);

  // The open board pulled: its handles go at once, the other one is opened.
  system->Pull(firstPath);
  dispatch();
  EXPECT_EQ(system->OpenHandles(firstPath), 0);
  EXPECT_EQ(view.items, std::vector<std::string>{"Port5(5&2a3b4c5d)"});
  EXPECT_EQ(view.status, (std::vector<std::string>{"PID: 2404", kTextConnected}));
  EXPECT_EQ(device.CurrentPath(), secondPath);

  system->Pull(secondPath);
  dispatch();
  EXPECT_TRUE(view.items.empty());
  EXPECT_EQ(view.status[1], kTextDisconnected);
  EXPECT_EQ(system->OpenHandles(secondPath), 0);
  selector.UnregisterUsbNotification();
  device.Close();
}

}  // namespace
}  // namespace qx
