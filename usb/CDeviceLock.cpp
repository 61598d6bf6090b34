/*
 * Guards the interface class and the opening of device files with one mutex, held throughout
 * OpenExclusive, so a slow opening delays the others.
 */
#include "usb/CDeviceLock.h"

namespace qx {

CDeviceLock g_deviceLock;

GUID CDeviceLock::GetInterfaceGuid() const {
  std::lock_guard lock(m_lock);
  return m_guid;
}

void CDeviceLock::SetInterfaceGuid(const GUID& guid) {
  std::lock_guard lock(m_lock);
  m_guid = guid;
}

std::shared_ptr<IUsbDeviceFile> CDeviceLock::CreateDeviceFile(IUsbBackend& backend, const std::string& path) {
  std::lock_guard lock(m_lock);
  return backend.OpenExclusive(path);
}

}  // namespace qx
