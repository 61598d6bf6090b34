#pragma once
// The platform's own USB stack: libusb where it exists, SetupAPI and WinUSB on
// Windows. Exactly one of the backends that define this is built.
#include <memory>
#include <string>

#include "usb/UsbBackend.h"

namespace qx {

// Null, with `error` saying why, when the stack cannot be used.
std::shared_ptr<IUsbBackend> CreateNativeBackend(std::string& error);

}  // namespace qx
