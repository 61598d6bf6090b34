#pragma once
// The firmware page on an opened board, as the window has it after a device
// selection: what the burn, version and crc commands share.
#include <memory>
#include <optional>
#include <string>

#include "cli/OptionValues.h"
#include "cli/Session.h"
#include "cli/TerminalFwView.h"
#include "production/BurnJob.h"
#include "programming/CFWUpdate.h"

namespace qx::cli {

// The selected board, opened, as the device selection leaves it.
struct OpenedBoard {
  std::unique_ptr<Session> session;
  USB_DEVICE_DESCRIPTOR descriptor{};
};

// Null after printing why.
std::unique_ptr<OpenedBoard> OpenSelectedBoard(const GlobalOptions& options);

struct FwBoardPage {
  std::unique_ptr<Session> session;
  TerminalFwView view;
  std::unique_ptr<CFWUpdate> page;
};

// Opens the selected board and lets the page select the memory size its chip
// code states. Null after printing why.
std::unique_ptr<FwBoardPage> OpenFwBoardPage(const GlobalOptions& options);

// Picks the options on the page as the operator does before pressing Burn.
void ApplyFirmwareOptions(CFWUpdate& page, const FirmwareOptions& options);

}  // namespace qx::cli
