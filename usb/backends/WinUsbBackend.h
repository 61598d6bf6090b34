#pragma once
// USB on Windows through the facilities the programmer was written for:
// SetupAPI lists the present interfaces of the USB device class, CreateFileW
// opens one without sharing, WinUSB carries the control transfers, and the
// configuration manager reports arrivals and removals. The interface paths
// are the system's own; naming, the list and selection are the shared code's.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "usb/UsbBackend.h"

namespace qx {

class WinUsbBackend : public IUsbBackend {
 public:
  // Never fails: without device notifications (older systems) boards are
  // still found by discovery, only arrivals and removals are not raised.
  static std::shared_ptr<WinUsbBackend> Create();
  ~WinUsbBackend() override;
  WinUsbBackend(const WinUsbBackend&) = delete;
  WinUsbBackend& operator=(const WinUsbBackend&) = delete;

  std::vector<UsbInterface> PresentInterfaces() override;
  std::shared_ptr<IUsbDeviceFile> OpenExclusive(const std::string& path) override;
  std::string LocationInformation(const std::string& instanceKey) override;
  void SetHotplugHandler(HotplugHandler handler) override;

 private:
  struct Notifications;

  WinUsbBackend() = default;
  void Raise(HotplugEvent event, const std::string& path);

  std::unique_ptr<Notifications> m_notifications;
  std::recursive_mutex m_dispatchMutex;  // held while the handler runs
  std::mutex m_mutex;
  HotplugHandler m_handler;
};

}  // namespace qx
