#pragma once
// Process-wide lock under which device files are created and the interface
// class is read or replaced.
#include <memory>
#include <mutex>
#include <string>

#include "usb/UsbBackend.h"

namespace qx {

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};
  friend bool operator==(const GUID&, const GUID&) = default;
};

inline constexpr GUID GUID_DEVINTERFACE_USB_DEVICE{
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

class CDeviceLock {
 public:
  GUID GetInterfaceGuid() const;
  void SetInterfaceGuid(const GUID& guid);
  std::shared_ptr<IUsbDeviceFile> CreateDeviceFile(IUsbBackend& backend, const std::string& path);

 private:
  mutable std::mutex m_lock;
  GUID m_guid{};  // placeholder until the main window sets the USB device class
};

extern CDeviceLock g_deviceLock;

}  // namespace qx
