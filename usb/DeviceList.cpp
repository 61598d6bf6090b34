// Keeping the device list in step with arrivals and removals.
#include <algorithm>

#include "usb/CWinUsbDevice.h"
#include "usb/DevicePaths.h"

namespace qx {

BOOL CWinUsbDevice::AddDevice(const std::string& path) {
  std::lock_guard lock(m_ioMutex);
  for (const auto& entry : m_devices)
    if (entry.devicePath == path) return 0;
  m_devices.push_back(MakeDeviceInfo(path));
  return 1;
}

BOOL CWinUsbDevice::RemoveDevice(const std::string& path) {
  std::lock_guard lock(m_ioMutex);
  const std::string wanted = ToLower(path);
  auto it = std::find_if(m_devices.begin(), m_devices.end(),
                         [&](const UsbDeviceInfo& e) { return ToLower(e.devicePath) == wanted; });
  if (it == m_devices.end()) return 0;
  const bool wasOpen = it->hDevice == m_current.hDevice;
  if (wasOpen) m_current.hDevice = nullptr;  // the interface handle stays until the next Close
  m_devices.erase(it);
  return wasOpen ? 1 : 0;
}

}  // namespace qx
