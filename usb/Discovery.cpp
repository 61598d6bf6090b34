// Filling the device list with the present supported boards and naming them.
#include <algorithm>
#include <cctype>

#include "usb/CDeviceLock.h"
#include "usb/CWinUsbDevice.h"
#include "usb/DevicePaths.h"

namespace qx {

BOOL CWinUsbDevice::EnumerateDevices() {
  {
    std::lock_guard lock(m_ioMutex);
    m_devices.clear();
  }
  (void)g_deviceLock.GetInterfaceGuid();
  for (const auto& present : m_backend->PresentInterfaces()) {
    // The probe opens every interface, matching or not, as the platform's does.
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
  const auto marker = path.find(kMakerMarker);
  info.deviceName = (marker != std::string::npos && marker > 0) ? QueryRegistryPortName(path) : BuildPortName(path);
  return info;
}

std::string CWinUsbDevice::BuildPortName(const std::string& path) const { return PortNameFromPath(path); }

std::string CWinUsbDevice::QueryRegistryPortName(const std::string& path) const {
  const auto vid = path.find("vid");
  std::string key;
  if (vid != std::string::npos) key = path.substr(vid, path.find('#', vid) - vid);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
  const std::string location =
      m_backend->LocationInformation("SYSTEM\\CurrentControlSet\\Enum\\USB\\" + key + "\\QUARVEX");
  return PortNameFromLocation(location);
}

}  // namespace qx
