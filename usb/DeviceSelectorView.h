#pragma once
// What the device selection logic drives: the main window's device combo and
// status bar, and the firmware page that takes each opened device.
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

class IDeviceSelectorView {
 public:
  virtual ~IDeviceSelectorView() = default;
  // Device combo 1051: item index = device-list index; -1 is no selection.
  virtual void SetComboItems(const std::vector<std::string>& texts) = 0;
  virtual int ComboSelection() = 0;
  virtual void SetComboSelection(int index) = 0;
  virtual std::string ComboItemText(int index) = 0;
  // Status bar parts 0 (model or product ID) and 1 (connection state).
  virtual void SetStatusText(int part, const std::string& text) = 0;
};

// The firmware page's side of a device opening.
class IDeviceOpenedListener {
 public:
  virtual ~IDeviceOpenedListener() = default;
  // Stores the chip code, then handles WM_USER_DEVICE_OPENED, before returning.
  virtual void DeviceOpened(std::uint16_t chipCode) = 0;
};

}  // namespace qx
