// qxprog version: reads the chip's firmware version as the GetFWVer button does.
#include "cli/FwBoardPage.h"
#include "protocol/VendorRequest.h"

namespace qx::cli {
namespace {

int RunVersion(CommandContext& context);
const CommandInfo kVersion{"version", "", "read the chip's firmware version", RunVersion};
const bool kRegistered = RegisterCommand(kVersion);

int RunVersion(CommandContext& context) {
  if (!context.args.empty()) return UsageError(kVersion, "unexpected argument \"" + context.args.front() + "\"");
  auto board = OpenFwBoardPage(context.global);
  if (!board) return kExitFailed;
  board->page->OnBnClickedGetFwVer();
  return board->view.Log().starts_with("FW Version(Chip): ") ? kExitOk : kExitFailed;
}

}  // namespace
}  // namespace qx::cli
