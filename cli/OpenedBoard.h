#pragma once
// The board the options select, opened as the device selection leaves it:
// what the burn, version and crc commands share.
#include <memory>

#include "cli/OptionValues.h"
#include "cli/Session.h"

namespace qx::cli {

struct OpenedBoard {
  std::unique_ptr<Session> session;
  USB_DEVICE_DESCRIPTOR descriptor{};
};

// Null after printing why.
std::unique_ptr<OpenedBoard> OpenSelectedBoard(const GlobalOptions& options);

}  // namespace qx::cli
