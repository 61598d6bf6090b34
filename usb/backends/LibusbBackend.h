#pragma once
// Real USB through libusb. Interface paths are built in the Windows shape the
// path rules expect; the instance is the lower-cased serial number, or
// "BUS&HUBCHAIN&0&PORT" when the device reports no usable one. Hot-plug events
// come from an event thread the backend runs itself.
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "usb/UsbBackend.h"

struct libusb_context;
struct libusb_device;

namespace qx {

class LibusbBackend : public IUsbBackend {
 public:
  // Null, with `error` saying why, when libusb cannot start.
  static std::shared_ptr<LibusbBackend> Create(std::string& error);
  ~LibusbBackend() override;
  LibusbBackend(const LibusbBackend&) = delete;
  LibusbBackend& operator=(const LibusbBackend&) = delete;

  std::vector<UsbInterface> PresentInterfaces() override;
  std::shared_ptr<IUsbDeviceFile> OpenExclusive(const std::string& path) override;
  std::string LocationInformation(const std::string& instanceKey) override;
  void SetHotplugHandler(HotplugHandler handler) override;
  std::vector<UsbInterface> InaccessibleInterfaces() override;

  // Timeout of each control transfer of files opened afterwards (the
  // platform's default for endpoint 0 is 5 seconds).
  void SetTransferTimeout(std::chrono::milliseconds timeout) { m_timeoutMs = static_cast<unsigned>(timeout.count()); }

  struct Context;

 private:
  struct Present {
    libusb_device* device;
    UsbInterface info;
  };
  struct Pending {
    HotplugEvent event;
    std::string path;
  };

  LibusbBackend() = default;
  static int OnHotplug(libusb_context* ctx, libusb_device* device, int event, void* self);
  void RunEvents();
  void Dispatch();
  // Every present device of a supported vendor; the caller unreferences the devices.
  std::vector<Present> ListSupported();
  UsbInterface Describe(libusb_device* device);

  std::shared_ptr<Context> m_context;
  std::atomic<unsigned> m_timeoutMs{5000};
  std::thread m_eventThread;
  std::atomic<bool> m_stop{false};
  int m_hotplugHandle = 0;
  bool m_hotplugRegistered = false;

  std::recursive_mutex m_dispatchMutex;  // held while the handler runs
  std::mutex m_mutex;
  HotplugHandler m_handler;
  std::deque<Pending> m_pending;
  // Paths of the devices seen present, so a removal names the path its arrival had.
  std::map<libusb_device*, std::string> m_knownPaths;
};

}  // namespace qx
