#pragma once
// Receives every control transfer that reached a device and every protocol wait.
#include <cstdint>
#include <span>

#include "protocol/WinUsbTypes.h"

namespace qx {

class ITraceSink {
 public:
  virtual ~ITraceSink() = default;
  // `data` is the data stage sent (OUT) or received (IN).
  virtual void OnTransfer(const WINUSB_SETUP_PACKET& setupOnWire, std::span<const std::uint8_t> data,
                          bool ok) = 0;
  virtual void OnDelay(int microseconds) = 0;
  virtual void OnSleep(int milliseconds) = 0;
};

}  // namespace qx
