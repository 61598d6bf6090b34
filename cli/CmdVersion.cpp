// qxprog version: reads the chip's firmware version as the GetFWVer button does.
#include "cli/FwBoardPage.h"
#include "protocol/VendorRequest.h"

namespace qx::cli {
namespace {

int RunVersion(const GlobalOptions& global) {
  auto board = OpenFwBoardPage(global);
  if (!board) return kExitFailed;
  board->page->OnBnClickedGetFwVer();
  return board->view.Log().starts_with("FW Version(Chip): ") ? kExitOk : kExitFailed;
}

CommandRun DefineVersion(CLI::App&) { return RunVersion; }

const bool kRegistered = RegisterCommand({"version", "read the chip's firmware version", DefineVersion});

}  // namespace
}  // namespace qx::cli
