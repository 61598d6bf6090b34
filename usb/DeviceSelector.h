#pragma once
// The main window's side of the device connection: fills the device combo,
// follows plug and unplug, opens the board the operator picks and shows the
// connection state in the status bar.
#include <string>
#include <vector>

#include "usb/CWinUsbDevice.h"
#include "usb/DeviceSelectorView.h"

namespace qx {

inline constexpr const char* kTextDeviceNotFound = "USB BB device not found!\r\n";
inline constexpr const char* kTextConnected = "The USB BB device is CONNECTED!\r\n";
inline constexpr const char* kTextDisconnected = "The USB BB device is DISCONNECTED\r\n";
inline constexpr const char* kTextNoSelection = "The USB BB device is DISCONNECTED!\r\n";

class CDeviceSelector {
 public:
  CDeviceSelector(CWinUsbDevice& device, IDeviceSelectorView& view, IDeviceOpenedListener& firmwarePage);

  // Installs `handler` as the backend's hot-plug handler. It runs on a backend
  // thread: it must hand each event to the thread that owns this selector,
  // which then calls OnDeviceChange.
  void RegisterUsbNotification(HotplugHandler handler);
  void UnregisterUsbNotification();

  void RefreshDeviceList();
  BOOL OnDeviceChange(HotplugEvent event, const std::string& path);
  void OnCbnSelchangeDevice();
  void OpenSelectedDevice(int index);
  void UpdateDeviceCombo(bool reopen);

  // While a firmware burn runs no device is opened, so the burn keeps its
  // device; an opening asked for meanwhile happens when the burn ends.
  void SetBurnInProgress(bool running);

 private:
  void ShowStatus(const char* connection, const std::string& model);
  void FillCombo(std::vector<std::string>& texts);

  CWinUsbDevice& m_device;
  IDeviceSelectorView& m_view;
  IDeviceOpenedListener& m_firmwarePage;
  bool m_burnInProgress = false;
  bool m_openDeferred = false;
};

}  // namespace qx
