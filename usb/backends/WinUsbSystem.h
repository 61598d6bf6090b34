#pragma once
// The calls the Windows backend makes to the system, behind one narrow
// interface: SetupAPI's list, CreateFileW, WinUSB, the configuration manager's
// interface notifications and the registry. Each keeps the contract the system
// documents for the call it stands for, so a stand-in system can give the
// backend boards where there are none (Wine). Texts are UTF-8; errors are the
// system's own codes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/WinUsbTypes.h"

namespace qx {

using SystemHandle = void*;      // a file or a WinUSB interface handle; null is none
using SystemError = std::uint32_t;  // GetLastError()'s code

// Windows error codes the backend tells apart.
inline constexpr SystemError kErrorInvalidHandle = 6;
inline constexpr SystemError kErrorBadCommand = 22;
inline constexpr SystemError kErrorGenFailure = 31;
inline constexpr SystemError kErrorInvalidParameter = 87;
inline constexpr SystemError kErrorSemTimeout = 121;
inline constexpr SystemError kErrorNoSuchDevice = 433;
inline constexpr SystemError kErrorDeviceNotConnected = 1167;
inline constexpr SystemError kErrorTimeout = 1460;
inline constexpr SystemError kErrorDeviceRemoved = 1617;

// One present interface of the USB device class, as SetupAPI lists it.
struct ListedInterface {
  std::string path;                     // as SetupAPI spells it
  std::string locationInformation;      // SPDRP_LOCATION_INFORMATION; empty when none
  std::string instanceId;               // "USB\VID_2F61&PID_8846\..."
  std::vector<std::string> hardwareIds;  // SPDRP_HARDWAREID
};

enum class InterfaceChange { Arrival, Removal };
// Runs on a thread of the system's pool, with the path as the notification
// spells it; the system waits for it, so it must return at once.
using InterfaceCallback = std::function<void(InterfaceChange change, const std::string& path)>;

class IWinUsbSystem {
 public:
  virtual ~IWinUsbSystem() = default;

  // SetupDiGetClassDevsW (present interfaces of the USB device class) and the
  // details and properties of each; empty when the list cannot be had.
  virtual std::vector<ListedInterface> ListPresentInterfaces() = 0;

  // CreateFileW for reading and writing, without sharing, overlapped: null
  // and `error` set on failure.
  virtual SystemHandle CreateDeviceFile(const std::string& path, SystemError& error) = 0;
  virtual void CloseDeviceFile(SystemHandle file) = 0;

  // WinUsb_Initialize on an open file: null and `error` set on failure.
  virtual SystemHandle WinUsbInitialize(SystemHandle file, SystemError& error) = 0;
  virtual void WinUsbFree(SystemHandle winUsb) = 0;
  // WinUsb_ControlTransfer without an OVERLAPPED record: done, or failed, when it returns.
  virtual bool WinUsbControlTransfer(SystemHandle winUsb, const WINUSB_SETUP_PACKET& setup, std::uint8_t* data,
                                     std::uint32_t length, std::uint32_t& moved, SystemError& error) = 0;
  // WinUsb_GetDescriptor of the device descriptor.
  virtual bool WinUsbDeviceDescriptor(SystemHandle winUsb, std::uint8_t* bytes, std::uint32_t size,
                                      std::uint32_t& got, SystemError& error) = 0;

  // CM_Register_Notification for the interfaces of the USB device class;
  // false when the system has no such notifications.
  virtual bool RegisterInterfaceNotifications(InterfaceCallback callback) = 0;
  // CM_Unregister_Notification: waits for a callback that is running; none runs after.
  virtual void UnregisterInterfaceNotifications() = 0;

  // A REG_SZ value of a key below HKEY_LOCAL_MACHINE, of at most 260 bytes;
  // empty when the key or the value is missing.
  virtual std::optional<std::string> ReadMachineText(const std::string& key, const std::string& value) = 0;
};

// The system itself.
std::shared_ptr<IWinUsbSystem> WindowsUsbSystem();

}  // namespace qx
