#pragma once
// The connection's last failed control transfer, kept as a value so that a
// run's record can say which request failed and how.
#include <cstdint>

#include "protocol/WinUsbTypes.h"
#include "usb/TransferStatus.h"

namespace qx {

struct TransferFailure {
  WINUSB_SETUP_PACKET setup{};
  std::uint64_t ordinal = 0;  // 1 for the connection's first transfer
  TransferStatus status = TransferStatus::Failed;
};

}  // namespace qx
