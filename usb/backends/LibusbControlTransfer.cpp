/*
 * Submits one asynchronous control transfer and handles libusb events until its callback has
 * marked it done, then copies any received data out and turns the transfer's status into a byte
 * count or an error code. The transfer, its buffer and the flag belong to the call, so it must not
 * return between a successful submission and the callback.
 */
#include "usb/backends/LibusbControlTransfer.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace qx {
namespace {

using DoneFlag = std::atomic_ref<int>;

void LIBUSB_CALL OnTransferDone(libusb_transfer* transfer) {
  // The release store pairs with the acquire load in the waiting loop, so the waiter sees the
  // finished transfer's status and length. After it the waiter may free everything, so nothing may
  // follow.
  DoneFlag(*static_cast<int*>(transfer->user_data)).store(1, std::memory_order_release);
}

int Result(const libusb_transfer& transfer) {
  switch (transfer.status) {
    case LIBUSB_TRANSFER_COMPLETED:
      return transfer.actual_length;
    case LIBUSB_TRANSFER_TIMED_OUT:
      return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_STALL:
      return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE:
      return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW:
      return LIBUSB_ERROR_OVERFLOW;
    case LIBUSB_TRANSFER_ERROR:
    case LIBUSB_TRANSFER_CANCELLED:
      // Cancelled is what the waiting loop causes itself after an event handling error.
      return LIBUSB_ERROR_IO;
  }
  return LIBUSB_ERROR_OTHER;
}

}  // namespace

int LibusbControlTransfer(libusb_context* context, libusb_device_handle* handle, const WINUSB_SETUP_PACKET& setup,
                          std::uint8_t* data, std::uint16_t length, unsigned timeoutMs) {
  const std::unique_ptr<libusb_transfer, decltype(&libusb_free_transfer)> transfer(libusb_alloc_transfer(0),
                                                                                  &libusb_free_transfer);
  if (!transfer) return LIBUSB_ERROR_NO_MEM;
  // The setup packet and the data share one buffer: 64 data bytes need 8 + 64 = 72.
  std::vector<unsigned char> buffer(LIBUSB_CONTROL_SETUP_SIZE + length);
  libusb_fill_control_setup(buffer.data(), setup.RequestType, setup.Request, setup.Value, setup.Index, length);
  const bool in = (setup.RequestType & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
  if (!in && length) std::memcpy(buffer.data() + LIBUSB_CONTROL_SETUP_SIZE, data, length);

  // A plain int because libusb's event call takes an int pointer; the atomic access goes through
  // DoneFlag.
  alignas(DoneFlag::required_alignment) int done = 0;
  libusb_fill_control_transfer(transfer.get(), handle, buffer.data(), &OnTransferDone, &done, timeoutMs);
  // After a failed submission no callback comes, so waiting would never end.
  if (const int submitted = libusb_submit_transfer(transfer.get()); submitted < 0) return submitted;
  // Whichever thread holds libusb's event lock runs the callback; this one
  // handles events itself when no other thread does.
  while (!DoneFlag(done).load(std::memory_order_acquire)) {
    // Passing the flag lets libusb return at once if another thread completed the transfer after
    // the test above.
    const int handled = libusb_handle_events_completed(context, &done);
    // Cancelling only asks for the end; the loop still waits for the callback, which uses this
    // call's memory.
    if (handled < 0 && handled != LIBUSB_ERROR_INTERRUPTED) libusb_cancel_transfer(transfer.get());
  }
  // Data that arrived before a failure is copied too, though the result is then an error code.
  if (in && transfer->actual_length > 0)
    std::memcpy(data, libusb_control_transfer_get_data(transfer.get()),
                static_cast<std::size_t>(transfer->actual_length));
  return Result(*transfer);
}

}  // namespace qx
