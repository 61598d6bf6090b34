/*
 * Keeps the combo, the opened board and the status bar in step as boards come, go or get picked. A
 * change first updates the device list, then the combo is refilled from it, and OpenSelectedDevice
 * opens the chosen index and informs the firmware page. That order matters because combo and list
 * share their indices. During a burn, openings are only noted and are carried out once it ends.
 */
#include "usb/DeviceSelector.h"

#include <cstdio>

#include "usb/CDeviceLock.h"
#include "protocol/Products.h"
#include "usb/DevicePaths.h"

namespace qx {

CDeviceSelector::CDeviceSelector(CWinUsbDevice& device, IDeviceSelectorView& view,
                                 IDeviceOpenedListener& firmwarePage)
    : m_device(device), m_view(view), m_firmwarePage(firmwarePage) {}

void CDeviceSelector::RegisterUsbNotification(HotplugHandler handler) {
  m_device.Backend().SetHotplugHandler(std::move(handler));
}

void CDeviceSelector::UnregisterUsbNotification() { m_device.Backend().SetHotplugHandler(nullptr); }

void CDeviceSelector::ShowStatus(const char* connection, const std::string& model) {
  m_view.SetStatusText(1, connection);
  m_view.SetStatusText(0, model);
}

// The combo mirrors the device list: item index = list index.
void CDeviceSelector::FillCombo(std::vector<std::string>& texts) {
  texts.clear();
  // An invalid entry becomes an empty text instead of being skipped, which would shift the indices
  // of the items after it.
  for (const auto& entry : m_device.Devices()) texts.push_back(entry.valid ? entry.deviceName : std::string());
  m_view.SetComboItems(texts);
}

void CDeviceSelector::RefreshDeviceList() {
  // Set before EnumerateDevices, which probes the boards through this same lock object.
  g_deviceLock.SetInterfaceGuid(GUID_DEVINTERFACE_USB_DEVICE);
  std::vector<std::string> texts;
  if (!m_device.EnumerateDevices()) {
    FillCombo(texts);
    m_view.SetComboSelection(-1);
    ShowStatus(kTextDeviceNotFound, " ");
    return;
  }
  FillCombo(texts);
  // Must precede the opening: OpenSelectedDevice reports a disconnect and returns while the combo
  // has no selection.
  m_view.SetComboSelection(0);
  OpenSelectedDevice(0);
}

BOOL CDeviceSelector::OnDeviceChange(HotplugEvent event, const std::string& eventPath) {
  // The vendor test is case-sensitive, so "VID_2F61" in an event would otherwise be ignored.
  const std::string path = ToLower(eventPath);
  if (!IsSupportedVendorPath(path)) return 1;
  if (event == HotplugEvent::Removal) {
    // Nonzero when the removed entry's file handle equals the current one; the first remaining
    // board is then opened. Zero, also given for an unlisted path, leaves the choice to the
    // remembered text.
    if (m_device.RemoveDevice(path)) {
      ShowStatus(kTextDisconnected, " ");
      UpdateDeviceCombo(true);
    } else {
      UpdateDeviceCombo(false);
    }
  } else {
    // A path already listed in the same spelling is not added again, so a repeated arrival only
    // refreshes the combo.
    m_device.AddDevice(path);
    UpdateDeviceCombo(false);
  }
  return 1;
}

void CDeviceSelector::UpdateDeviceCombo(bool reopen) {
  std::vector<std::string> texts;
  if (reopen) {
    FillCombo(texts);
    m_view.SetComboSelection(texts.empty() ? -1 : 0);
    OpenSelectedDevice(0);
    return;
  }
  // Index and text are read before FillCombo replaces the items they refer to.
  const int remembered = m_view.ComboSelection();
  const std::string rememberedText = remembered >= 0 ? m_view.ComboItemText(remembered) : std::string();
  FillCombo(texts);
  int match = 0;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == rememberedText) match = static_cast<int>(i);  // the last equal item wins
  if (rememberedText.empty() || texts.size() == 1) {
    m_view.SetComboSelection(texts.empty() ? -1 : 0);
    // A first board arriving finds remembered at -1 and is opened. With item 0 already selected, a
    // refresh does not reopen it.
    if (remembered != 0) OpenSelectedDevice(0);
  } else {
    // Only the index moves, without reopening: if item 2 of three was selected and item 0 is
    // removed, its text is now found at 1.
    m_view.SetComboSelection(match);
  }
}

void CDeviceSelector::OnCbnSelchangeDevice() {
  const int selection = m_view.ComboSelection();
  if (selection < 0) {
    ShowStatus(kTextNoSelection, " ");
    return;
  }
  OpenSelectedDevice(selection);
}

void CDeviceSelector::OpenSelectedDevice(int index) {
  if (m_view.ComboSelection() < 0) {
    ShowStatus(kTextDisconnected, " ");
    return;
  }
  if (m_burnInProgress) {
    // The index is not stored; SetBurnInProgress opens whatever is selected when the burn ends, so
    // several requests become one opening.
    m_openDeferred = true;
    return;
  }
  if (!m_device.SelectDevice(index)) {
    ShowStatus(kTextDisconnected, " ");
    return;
  }
  USB_DEVICE_DESCRIPTOR descriptor;
  if (!m_device.GetDeviceDescriptor(&descriptor)) {
    ShowStatus(kTextDisconnected, " ");
    return;
  }
  // snprintf cuts a longer model name to 15 characters; "PID: 8846" needs 9.
  char model[16];
  if (const char* name = RulesOfProduct(descriptor.idProduct).model)
    std::snprintf(model, sizeof model, "%s", name);
  else
    std::snprintf(model, sizeof model, "PID: %04X", descriptor.idProduct);
  ShowStatus(kTextConnected, model);
  // Stored before DeviceOpened, which does its handling before it returns and so finds the new IDs
  // in place.
  m_device.GetVidPid(&m_device.m_wVid, &m_device.m_wPid);
  m_firmwarePage.DeviceOpened(descriptor.bcdDevice);
}

void CDeviceSelector::SetBurnInProgress(bool running) {
  m_burnInProgress = running;
  if (running || !m_openDeferred) return;
  m_openDeferred = false;
  OpenSelectedDevice(m_view.ComboSelection());
}

}  // namespace qx
