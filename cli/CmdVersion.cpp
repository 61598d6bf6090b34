// qxprog version: reads the chip's firmware version as the GetFWVer button does.
#include "cli/OpenedBoard.h"
#include "cli/TerminalFwView.h"
#include "programming/FirmwareBurn.h"

namespace qx::cli {
namespace {

int RunVersion(const GlobalOptions& global) {
  auto board = OpenSelectedBoard(global);
  if (!board) return kExitFailed;
  TerminalFwView view;
  const FwReadResult read =
      ReadChipVersion(board->session->Device(), board->session->Waits(), view, board->descriptor.bcdDevice);
  return read.ok ? kExitOk : kExitFailed;
}

CommandRun DefineVersion(CLI::App&) { return RunVersion; }

const bool kRegistered = RegisterCommand({"version", "read the chip's firmware version", DefineVersion});

}  // namespace
}  // namespace qx::cli
