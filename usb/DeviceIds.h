#pragma once
// What the Windows device manager tells about a USB device without opening it
// (hardware IDs, instance ID), and the descriptor bytes WinUSB reads. Plain
// text and byte rules, built and tested on every platform.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/WinUsbTypes.h"

namespace qx {

// Vendor, product and release from the first ID of the form
// "USB\VID_2F61&PID_8846&REV_0100" (any letter case); the other fields stay 0.
std::optional<USB_DEVICE_DESCRIPTOR> DescriptorFromHardwareIds(const std::vector<std::string>& hardwareIds);

// The serial number in an instance ID "USB\VID_2F61&PID_8846\SERIAL"; empty
// when the system made the instance up from hub and port ("5&2a3b4c5d&0&3"),
// which it does for devices without a usable serial number.
std::string SerialFromInstanceId(const std::string& instanceId);

// The standard 18-byte device descriptor; empty when the bytes are not one.
std::optional<USB_DEVICE_DESCRIPTOR> DescriptorFromBytes(std::span<const std::uint8_t> bytes);

}  // namespace qx
