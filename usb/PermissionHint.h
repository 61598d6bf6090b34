#pragma once
// Supported boards that are plugged in but that this user may not open are
// left out of the device list; this names them and says how to fix it.
#include <string>

#include "usb/UsbBackend.h"

namespace qx {

// Where `cmake --install` puts the udev rule that grants access.
const char* UdevRulePath();

// Empty when every present supported board can be opened; else one line.
std::string PermissionHint(IUsbBackend& backend);

}  // namespace qx
