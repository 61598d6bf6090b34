// Filling the device list with the present supported boards and naming them.
#include "usb/CDeviceLock.h"
#include "usb/CWinUsbDevice.h"
#include "usb/DevicePaths.h"

namespace qx {

BOOL CWinUsbDevice::EnumerateDevices() {
  {
    std::lock_guard lock(m_ioMutex);
    m_devices.clear();
  }
  for (const auto& present : m_backend->PresentInterfaces()) {
    // A board another program holds open fails the probe and is left out.
    auto probe = g_deviceLock.CreateDeviceFile(*m_backend, present.path);
    if (!probe) continue;
    if (IsSupportedVendorPath(present.path)) {
      auto info = MakeDeviceInfo(present.path);
      std::lock_guard lock(m_ioMutex);
      m_devices.push_back(std::move(info));
    }
  }
  std::lock_guard lock(m_ioMutex);
  return m_devices.empty() ? 0 : 1;
}

UsbDeviceInfo CWinUsbDevice::MakeDeviceInfo(const std::string& path) const {
  UsbDeviceInfo info;
  info.devicePath = path;
  info.valid = true;
  info.deviceName = HasMakerMarker(path) ? QueryRegistryPortName(path) : BuildPortName(path);
  return info;
}

std::string CWinUsbDevice::BuildPortName(const std::string& path) const { return PortNameFromPath(path); }

std::string CWinUsbDevice::QueryRegistryPortName(const std::string& path) const {
  return PortNameFromLocation(m_backend->LocationInformation(MarkerInstanceKey(path)));
}

}  // namespace qx
