#pragma once
// The shapes the device protocol was defined with: the 8-byte setup packet and
// the standard 18-byte device descriptor.
#include <array>
#include <cstdint>

namespace qx {

struct WINUSB_SETUP_PACKET {
  std::uint8_t RequestType = 0;
  std::uint8_t Request = 0;
  std::uint16_t Value = 0;
  std::uint16_t Index = 0;
  std::uint16_t Length = 0;

  // The setup bytes as they go on the wire (16-bit fields little-endian).
  std::array<std::uint8_t, 8> Bytes() const {
    return {RequestType, Request,
            static_cast<std::uint8_t>(Value & 0xFF), static_cast<std::uint8_t>(Value >> 8),
            static_cast<std::uint8_t>(Index & 0xFF), static_cast<std::uint8_t>(Index >> 8),
            static_cast<std::uint8_t>(Length & 0xFF), static_cast<std::uint8_t>(Length >> 8)};
  }
  bool IsIn() const { return (RequestType & 0x80) != 0; }
  friend bool operator==(const WINUSB_SETUP_PACKET&, const WINUSB_SETUP_PACKET&) = default;
};

struct USB_DEVICE_DESCRIPTOR {
  std::uint8_t bLength = 0;
  std::uint8_t bDescriptorType = 0;
  std::uint16_t bcdUSB = 0;
  std::uint8_t bDeviceClass = 0;
  std::uint8_t bDeviceSubClass = 0;
  std::uint8_t bDeviceProtocol = 0;
  std::uint8_t bMaxPacketSize0 = 0;
  std::uint16_t idVendor = 0;
  std::uint16_t idProduct = 0;
  std::uint16_t bcdDevice = 0;
  std::uint8_t iManufacturer = 0;
  std::uint8_t iProduct = 0;
  std::uint8_t iSerialNumber = 0;
  std::uint8_t bNumConfigurations = 0;
};

}  // namespace qx
