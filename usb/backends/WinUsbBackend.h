#pragma once
// USB on Windows through the facilities the programmer was written for:
// SetupAPI lists the present interfaces of the USB device class, CreateFileW
// opens one without sharing, WinUSB carries the control transfers, and the
// configuration manager reports arrivals and removals. The calls themselves go
// through IWinUsbSystem; naming, the list and selection are the shared code's.
//
// What Windows makes the backend do on top of the calls:
// - notifications spell interface paths in upper case, SetupAPI in lower
//   case: notification paths are lower-cased here, once for every user;
// - an interface may be announced before WinUSB has bound to the board: an
//   opening that fails soon after the arrival is tried again for a while;
// - a pulled board's handles are closed at its removal, so the system can
//   finish removing it and the board opens again when it is plugged back;
// - a board pulled during a transfer fails it as a stall does
//   (ERROR_GEN_FAILURE), and SetupAPI keeps listing it until its removal has
//   been processed: such a failure waits a short grace for the removal notice
//   before it counts as refused;
// - the system's notification thread only queues the event: the handler runs
//   on the backend's own event thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "usb/UsbBackend.h"
#include "usb/backends/WinUsbSystem.h"

namespace qx {

struct WinUsbBackendOptions {
  // How long after its arrival a board's opening is tried again, and how often.
  std::chrono::milliseconds driverBindWait{1000};
  std::chrono::milliseconds retryInterval{50};
  // How long a transfer that failed as a stall does, on a board still listed,
  // waits for the board's removal notice, looking again after each step.
  std::chrono::milliseconds removalGrace{250};
  std::chrono::milliseconds removalStep{10};
  // The wait between two looks; empty: sleeps. Tests pass their own clock.
  std::function<void(std::chrono::milliseconds)> pause{};
};

class WinUsbDeviceFile;
class RemovalNotices;

class WinUsbBackend : public IUsbBackend {
 public:
  // Never fails: without device notifications (older systems) boards are
  // still found by discovery, only arrivals and removals are not raised.
  static std::shared_ptr<WinUsbBackend> Create(std::shared_ptr<IWinUsbSystem> system = WindowsUsbSystem(),
                                               WinUsbBackendOptions options = {});
  ~WinUsbBackend() override;
  WinUsbBackend(const WinUsbBackend&) = delete;
  WinUsbBackend& operator=(const WinUsbBackend&) = delete;

  std::vector<UsbInterface> PresentInterfaces() override;
  std::shared_ptr<IUsbDeviceFile> OpenExclusive(const std::string& path) override;
  std::string LocationInformation(const std::string& instanceKey) override;
  void SetHotplugHandler(HotplugHandler handler) override;

  // Returns once every event the system reported so far has been handled.
  void WaitForEvents();

 private:
  struct Event {
    HotplugEvent kind;
    std::string path;  // lower case
  };

  WinUsbBackend(std::shared_ptr<IWinUsbSystem> system, WinUsbBackendOptions options);
  void OnSystemEvent(InterfaceChange change, const std::string& path);
  void RunEvents();
  void Handle(const Event& event);
  void CloseFilesOf(const std::string& path);
  bool MayStillBind(const std::string& path);
  std::shared_ptr<WinUsbDeviceFile> TryOpen(const std::string& path);

  std::shared_ptr<IWinUsbSystem> m_system;
  const WinUsbBackendOptions m_options;

  std::mutex m_mutex;  // guards everything below
  std::condition_variable m_eventsChanged;
  std::deque<Event> m_events;
  bool m_handling = false;
  bool m_stopping = false;
  std::map<std::string, std::chrono::steady_clock::time_point> m_arrivedAt;  // recent arrivals by path
  std::map<std::string, std::vector<std::weak_ptr<WinUsbDeviceFile>>> m_openFiles;  // by lower-case path
  std::shared_ptr<RemovalNotices> m_removals;  // also read by the open files
  HotplugHandler m_handler;

  std::recursive_mutex m_dispatchMutex;  // held while the handler runs
  std::thread m_eventThread;
};

}  // namespace qx
