#pragma once
// One control transfer on an opened device, waited for on the calling thread.
//
// libusb's own synchronous call is not used: in libusb 1.0.26 its completion
// callback flags the transfer done and only then reads the transfer again, so
// when another thread handles the events (the backend's event thread does) the
// caller can see the flag and free the transfer while the callback still reads
// it. Here the callback's last act is to set the flag, and the flag is read and
// written as an atomic.
#include <libusb.h>

#include <cstdint>

#include "protocol/WinUsbTypes.h"

namespace qx {

// The bytes moved (at most `length`), or a negative libusb error code as the
// synchronous call would return it.
int LibusbControlTransfer(libusb_context* context, libusb_device_handle* handle, const WINUSB_SETUP_PACKET& setup,
                          std::uint8_t* data, std::uint16_t length, unsigned timeoutMs);

}  // namespace qx
