#pragma once
// What the connection needs from a USB stack: open a device interface by path
// without sharing, move control transfers, read the device descriptor. libusb
// and the emulated boards both implement it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "usb/WinUsbTypes.h"

namespace qx {

// One opened device interface. Closing it is releasing the last reference.
class IUsbDeviceFile {
 public:
  virtual ~IUsbDeviceFile() = default;
  // Prepares the interface for control transfers (the WinUSB initialisation).
  virtual bool Initialize() { return true; }
  // Synchronous control transfer on endpoint 0. For OUT transfers `data` holds
  // `length` bytes to send; for IN transfers it receives up to `length` bytes.
  virtual bool ControlTransfer(const WINUSB_SETUP_PACKET& setup, std::uint8_t* data,
                               std::uint32_t length, std::uint32_t* transferred) = 0;
  virtual bool GetDeviceDescriptor(USB_DEVICE_DESCRIPTOR& out) = 0;
  // The platform's error code of the last failed call, for the operator's message.
  virtual int LastError() const { return 0; }
};

// A present device interface, as discovery sees it.
struct UsbInterface {
  std::string path;                 // Windows-shaped interface path
  std::string locationInformation;  // "Port_#000P.Hub_#000H", empty when unknown
  std::string serial;               // empty when the device reports none
  USB_DEVICE_DESCRIPTOR descriptor{};  // as the device reported it when listed
};

enum class HotplugEvent { Arrival, Removal };
using HotplugHandler = std::function<void(HotplugEvent, const std::string& path)>;

class IUsbBackend {
 public:
  virtual ~IUsbBackend() = default;
  virtual std::vector<UsbInterface> PresentInterfaces() = 0;
  // Opens without sharing: fails while any other opener holds the device.
  virtual std::shared_ptr<IUsbDeviceFile> OpenExclusive(const std::string& path) = 0;
  // Registry value "LocationInformation" of the device instance key
  // "SYSTEM\CurrentControlSet\Enum\USB\VID_xxxx&PID_xxxx\INSTANCE"; empty when missing.
  virtual std::string LocationInformation(const std::string& instanceKey) = 0;
  // Arrival and removal events, raised on a thread of the backend's choosing.
  virtual void SetHotplugHandler(HotplugHandler handler) = 0;
  // Supported boards that are present but that this user has no right to open.
  virtual std::vector<UsbInterface> InaccessibleInterfaces() { return {}; }
};

}  // namespace qx
