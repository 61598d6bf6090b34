#pragma once
// The one connection to the programmed chip: the device list, the open device's
// handles and the transfer primitives every request goes through. The single-
// board pages share one; each production engine has its own (docs/architecture.md).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "usb/Trace.h"
#include "usb/TransferFailure.h"
#include "usb/UsbBackend.h"
#include "usb/UsbDeviceInfo.h"
#include "protocol/WinUsbTypes.h"

namespace qx {

using BOOL = int;

class CWinUsbDevice {
 public:
  static constexpr std::size_t kMaxPathUnits = 260;  // path buffer, terminator included

  explicit CWinUsbDevice(std::shared_ptr<IUsbBackend> backend);
  virtual ~CWinUsbDevice();
  CWinUsbDevice(const CWinUsbDevice&) = delete;
  CWinUsbDevice& operator=(const CWinUsbDevice&) = delete;

  // Transfer primitives.
  BOOL IsOpen() const;
  BOOL ControlTransferOut(WINUSB_SETUP_PACKET setup, const std::uint8_t* data32, std::uint32_t* transferred);
  BOOL ControlTransferIn(WINUSB_SETUP_PACKET setup, std::uint8_t* buffer, std::uint32_t length,
                         std::uint32_t* transferred);
  BOOL GetDeviceDescriptor(USB_DEVICE_DESCRIPTOR* descriptor);

  // Lifecycle.
  virtual BOOL OpenDevice(int index);
  virtual void ResetHandles();
  BOOL SelectDevice(int index);
  BOOL OpenPath(const std::string& path);
  BOOL InitWinUsb();
  BOOL FreeWinUsb();
  void Close();
  BOOL GetVidPid(std::uint16_t* vid, std::uint16_t* pid) const;

  // Device list.
  BOOL EnumerateDevices();
  UsbDeviceInfo MakeDeviceInfo(const std::string& path) const;
  std::string BuildPortName(const std::string& path) const;
  std::string QueryRegistryPortName(const std::string& path) const;
  BOOL AddDevice(const std::string& path);
  BOOL RemoveDevice(const std::string& path);

  const std::vector<UsbDeviceInfo>& Devices() const { return m_devices; }
  std::string CurrentPath() const;
  IUsbBackend& Backend() { return *m_backend; }
  std::shared_ptr<IUsbBackend> BackendPtr() const { return m_backend; }
  // Where the connection's own message boxes go (the WinUSB initialisation error).
  void SetMessageBox(std::function<void(const std::string&)> show) { m_messageBox = std::move(show); }
  void SetTraceSink(ITraceSink* sink) { m_trace = sink; }
  ITraceSink* TraceSink() const { return m_trace; }
  // Transfers attempted on this connection, and the last one that failed.
  std::uint64_t TransferCount() const;
  std::optional<TransferFailure> LastFailure() const;
  // The last failure, when it came at or after transfer `firstTransfer` (an ordinal).
  std::optional<TransferFailure> FailureSince(std::uint64_t firstTransfer) const;

  std::uint16_t m_wPid = 0;
  std::uint16_t m_wVid = 0;

 protected:
  std::string m_szDevicePath;  // empty when none is open
  std::vector<UsbDeviceInfo> m_devices;
  UsbDeviceInfo m_current;

 private:
  BOOL Transfer(WINUSB_SETUP_PACKET setup, std::uint8_t* data, std::uint32_t length, std::uint32_t* transferred);

  std::shared_ptr<IUsbBackend> m_backend;
  ITraceSink* m_trace = nullptr;
  std::function<void(const std::string&)> m_messageBox;
  std::uint64_t m_transfers = 0;
  std::optional<TransferFailure> m_lastFailure;
  // Transfers may run on the burn thread while the window thread closes or
  // removes the device: the handles are only read or released under this lock.
  mutable std::recursive_mutex m_ioMutex;
};

}  // namespace qx
