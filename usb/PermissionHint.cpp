/*
 * Composes the one-line operator message for boards the backend reports as present but not
 * accessible, naming them and giving the udev steps.
 */
#include "usb/PermissionHint.h"

#include "usb/DevicePaths.h"

#ifndef QX_UDEV_RULE_PATH
// A build that installs the rule elsewhere defines this macro itself, so the hint shows the real
// location.
#define QX_UDEV_RULE_PATH "/etc/udev/rules.d/70-qx-usb-programmer.rules"
#endif

namespace qx {

const char* UdevRulePath() { return QX_UDEV_RULE_PATH; }

std::string PermissionHint(IUsbBackend& backend) {
  const auto denied = backend.InaccessibleInterfaces();
  if (denied.empty()) return {};
  std::string names;
  for (const auto& board : denied) {
    // Same naming choice as MakeDeviceInfo, so a board has the same name here as in the combo once
    // it can be opened.
    const std::string name = HasMakerMarker(board.path)
                                 ? PortNameFromLocation(backend.LocationInformation(MarkerInstanceKey(board.path)))
                                 : PortNameFromPath(board.path);
    names += (names.empty() ? "" : ", ") + name;
  }
  return std::string(denied.size() == 1 ? "USB BB device " : "USB BB devices ") + names +
         " present but not accessible (no permission): install the udev rule " + UdevRulePath() +
         " (cmake --install), run \"sudo udevadm control --reload-rules && sudo udevadm trigger\", then unplug and "
         "replug the board";
}

}  // namespace qx
