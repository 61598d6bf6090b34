// qxprog info: opens the board and shows what it says of itself.
#include <cstdio>

#include "cli/Session.h"

namespace qx::cli {
namespace {

// OpenBoard fills the descriptor, so every value printed below stands after its success check; a
// failure of the session or the board ends the command with kExitFailed.
int RunInfo(const GlobalOptions& global) {
  auto session = Session::Create(global);
  if (!session) return kExitFailed;
  USB_DEVICE_DESCRIPTOR descriptor;
  if (!session->OpenBoard(descriptor)) return kExitFailed;
  std::printf("The USB BB device is CONNECTED!\n");
  std::printf("path:      %s\n", session->Device().CurrentPath().c_str());
  // These descriptor fields are 16 bits wide, so %04X gives four digits: 0x5A prints as 005A.
  std::printf("vendor:    %04X\nproduct:   %04X\nchip code: %04X\n", descriptor.idVendor, descriptor.idProduct,
              descriptor.bcdDevice);
  return kExitOk;
}

CommandRun DefineInfo(CLI::App&) { return RunInfo; }

const bool kRegistered = RegisterCommand({"info", "open the board and print its identity and chip code", DefineInfo});

}  // namespace
}  // namespace qx::cli
