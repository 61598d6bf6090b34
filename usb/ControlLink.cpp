// The transfer primitives every request passes through.
#include <cstring>
#include <span>

#include "usb/CWinUsbDevice.h"

namespace qx {

BOOL CWinUsbDevice::IsOpen() const {
  std::lock_guard lock(m_ioMutex);
  // RemoveDevice clears hDevice but leaves hWinUsb until Close, so the file handle alone tells
  // whether the board is still there.
  return m_current.hDevice != nullptr;
}

BOOL CWinUsbDevice::ControlTransferOut(WINUSB_SETUP_PACKET setup, const std::uint8_t* data32,
                                       std::uint32_t* transferred) {
  std::uint8_t block[32];
  // The data stage is all or nothing: a non-null data32 must point to 32 readable bytes, and null
  // sends a request without data. The copy exists because Transfer takes a non-const pointer.
  const std::uint32_t length = data32 ? 32 : 0;
  if (data32) std::memcpy(block, data32, sizeof block);
  return Transfer(setup, data32 ? block : nullptr, length, transferred);
}

BOOL CWinUsbDevice::ControlTransferIn(WINUSB_SETUP_PACKET setup, std::uint8_t* buffer, std::uint32_t length,
                                      std::uint32_t* transferred) {
  return Transfer(setup, buffer, length, transferred);
}

BOOL CWinUsbDevice::Transfer(WINUSB_SETUP_PACKET setup, std::uint8_t* data, std::uint32_t length,
                             std::uint32_t* transferred) {
  std::lock_guard lock(m_ioMutex);
  // Counted before the handle check, so a request that finds no device still gets its own ordinal,
  // which FailureSince compares.
  ++m_transfers;
  if (!m_current.hDevice || !m_current.hWinUsb) {
    // Only a removal drops the handles while a burn or a read-back runs.
    m_lastFailure = TransferFailure{setup, m_transfers, TransferStatus::Vanished};
    return 0;
  }
  // A real link carries the data-stage length in wLength; the requests leave it 0.
  WINUSB_SETUP_PACKET wire = setup;
  wire.Length = static_cast<std::uint16_t>(length);
  std::uint32_t moved = 0;
  const TransferStatus status = m_current.hWinUsb->ControlTransfer(wire, data, length, &moved);
  const bool ok = status == TransferStatus::Done;
  if (transferred) *transferred = moved;
  // A success leaves the previous failure in place; callers tell old from new by the ordinal.
  if (!ok) m_lastFailure = TransferFailure{wire, m_transfers, status};
  if (m_trace) {
    // The trace gets only meaningful bytes: an IN request for 18 bytes that moved 7 shows 7, a
    // failed IN shows none, and an OUT shows its full length even when it failed.
    const std::uint32_t shown = wire.IsIn() ? (ok ? std::min(moved, length) : 0) : length;
    m_trace->OnTransfer(wire, std::span<const std::uint8_t>(data, data ? shown : 0), ok);
  }
  return ok ? 1 : 0;
}

std::uint64_t CWinUsbDevice::TransferCount() const {
  std::lock_guard lock(m_ioMutex);
  return m_transfers;
}

std::optional<TransferFailure> CWinUsbDevice::LastFailure() const {
  std::lock_guard lock(m_ioMutex);
  return m_lastFailure;
}

std::optional<TransferFailure> CWinUsbDevice::FailureSince(std::uint64_t firstTransfer) const {
  std::lock_guard lock(m_ioMutex);
  // With a failure at ordinal 7, firstTransfer 5 returns it and 8 returns nothing. Passing
  // TransferCount() + 1 before a run limits the answer to that run.
  return m_lastFailure && m_lastFailure->ordinal >= firstTransfer ? m_lastFailure : std::nullopt;
}

BOOL CWinUsbDevice::GetDeviceDescriptor(USB_DEVICE_DESCRIPTOR* descriptor) {
  *descriptor = USB_DEVICE_DESCRIPTOR{};
  std::lock_guard lock(m_ioMutex);
  // This read bypasses Transfer, so it is neither counted nor traced and never changes
  // m_lastFailure. Without handles the caller keeps the zeroed descriptor.
  if (!m_current.hDevice || !m_current.hWinUsb) return 0;
  return m_current.hWinUsb->GetDeviceDescriptor(*descriptor) ? 1 : 0;
}

}  // namespace qx
