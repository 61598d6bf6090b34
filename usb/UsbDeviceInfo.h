#pragma once
#include <memory>
#include <string>

#include "usb/UsbBackend.h"

namespace qx {

// File handle of an opened device interface; null is the invalid-handle value.
using DeviceFileHandle = std::shared_ptr<IUsbDeviceFile>;
// The interface handle obtained on it; null is "none".
using WinUsbHandle = std::shared_ptr<IUsbDeviceFile>;

// One entry of the device list.
struct UsbDeviceInfo {
  std::string devicePath;
  std::string deviceName;
  DeviceFileHandle hDevice;
  WinUsbHandle hWinUsb;
  bool valid = false;
};

}  // namespace qx
