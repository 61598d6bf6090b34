// qxprog info: opens the board and shows what it says of itself.
#include <cstdio>

#include "cli/Session.h"

namespace qx::cli {
namespace {

int RunInfo(CommandContext& context);
const CommandInfo kInfo{"info", "", "open the board and print its identity and chip code", RunInfo};
const bool kRegistered = RegisterCommand(kInfo);

int RunInfo(CommandContext& context) {
  if (!context.args.empty()) return UsageError(kInfo, "unexpected argument \"" + context.args.front() + "\"");
  auto session = Session::Create(context.global);
  if (!session) return kExitFailed;
  USB_DEVICE_DESCRIPTOR descriptor;
  if (!session->OpenBoard(descriptor)) return kExitFailed;
  std::printf("The USB BB device is CONNECTED!\n");
  std::printf("path:      %s\n", session->Device().CurrentPath().c_str());
  std::printf("vendor:    %04X\nproduct:   %04X\nchip code: %04X\n", descriptor.idVendor, descriptor.idProduct,
              descriptor.bcdDevice);
  return kExitOk;
}

}  // namespace
}  // namespace qx::cli
