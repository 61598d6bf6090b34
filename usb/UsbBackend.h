#pragma once
// The seam between the programmer and a platform's USB stack: one backend per
// platform under usb/backends/ (libusb, emulated boards), each keeping the
// contract written on the operations below. What the backends share (paths,
// the device list, selection) lives in usb/ and decides nothing per platform.
// How to add a backend: docs/architecture.md.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/WinUsbTypes.h"
#include "usb/TransferStatus.h"

namespace qx {

// One opened device interface. Closing it is releasing the last reference.
// The connection serialises every call on one file under its I/O lock; calls
// on different files (different boards) may run at once on different threads.
class IUsbDeviceFile {
 public:
  virtual ~IUsbDeviceFile() = default;
  // Called once, right after OpenExclusive, before any transfer. Blocks no
  // longer than the stack's own setup. False: the board cannot be used; the
  // connection reports LastError() to the operator and drops the file.
  virtual bool Initialize() { return true; }
  // Synchronous control transfer on endpoint 0, from the thread that burns or
  // reads. For OUT transfers `data` holds `length` bytes to send; for IN
  // transfers it receives up to `length` bytes. Blocks until the device answers
  // or the stack's timeout (5 s on libusb) passes. Anything but Done: the
  // caller treats the request as failed and may go on. Each backend maps its
  // stack's codes to the status in one function, so a board pulled mid-burn is
  // Vanished on every platform and a stall is Refused.
  virtual TransferStatus ControlTransfer(const WINUSB_SETUP_PACKET& setup, std::uint8_t* data,
                                         std::uint32_t length, std::uint32_t* transferred) = 0;
  // Reads the standard descriptor; blocks like a transfer. False: the device
  // no longer answers.
  virtual bool GetDeviceDescriptor(USB_DEVICE_DESCRIPTOR& out) = 0;
  // The platform's error code of the last failed call, for the operator's
  // message when Initialize fails.
  virtual int LastError() const { return 0; }
};

// A present device interface, as discovery sees it.
struct UsbInterface {
  std::string path;                 // Windows-shaped interface path
  std::string locationInformation;  // "Port_#000P.Hub_#000H[-hub port...]" (PortLocation), empty when unknown
  std::string serial;               // empty when the device reports none
  USB_DEVICE_DESCRIPTOR descriptor{};  // as the device reported it when listed
};

enum class HotplugEvent { Arrival, Removal };
using HotplugHandler = std::function<void(HotplugEvent, const std::string& path)>;

// Every operation may be called from any thread; a backend guards its own state.
class IUsbBackend {
 public:
  virtual ~IUsbBackend() = default;
  // The supported device interfaces present now, from discovery and on every
  // hot-plug event. May block briefly while the stack probes devices. Empty
  // when none (or the stack failed): never an error of its own.
  virtual std::vector<UsbInterface> PresentInterfaces() = 0;
  // Opens without sharing, when a board is selected: fails (null) while any
  // other opener holds the device, when the path is gone, or without access
  // rights. Never blocks on another opener.
  virtual std::shared_ptr<IUsbDeviceFile> OpenExclusive(const std::string& path) = 0;
  // Registry value "LocationInformation" of the device instance key
  // "SYSTEM\CurrentControlSet\Enum\USB\VID_xxxx&PID_xxxx\INSTANCE"; empty when
  // missing. Called while the device list is built; does not block.
  virtual std::string LocationInformation(const std::string& instanceKey) = 0;
  // Arrival and removal events, raised on a thread of the backend's choosing
  // and never with the backend's locks held, so the handler may call back in.
  // Set once, before boards are expected to come and go.
  virtual void SetHotplugHandler(HotplugHandler handler) = 0;
  // Supported boards that are present but that this user has no right to
  // open, for the permission hint. Empty on platforms without such a notion.
  virtual std::vector<UsbInterface> InaccessibleInterfaces() { return {}; }
};

}  // namespace qx
