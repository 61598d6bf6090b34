// qxprog crc: reads the checksum the chip holds as the Get Crc button does.
#include <CLI/CLI.hpp>

#include "cli/OpenedBoard.h"
#include "cli/TerminalFwView.h"
#include "programming/FirmwareBurn.h"

namespace qx::cli {
namespace {

// The view is handed to ReadChipCrc to report through. This function turns only the outcome into
// an exit code, and a board that cannot be opened ends it before anything is read.
int RunCrc(std::optional<int> crcIndex, const GlobalOptions& global) {
  auto board = OpenSelectedBoard(global);
  if (!board) return kExitFailed;
  TerminalFwView view;
  const FwReadResult read = ReadChipCrc(board->session->Device(), board->session->Waits(), view,
                                        board->descriptor.bcdDevice, crcIndex);
  return read.ok ? kExitOk : kExitFailed;
}

CommandRun DefineCrc(CLI::App& command) {
  // Stays empty when the option is not given, and is passed on empty, so the default is left to
  // ReadChipCrc. The lambda's share keeps it alive past parsing.
  auto crcIndex = std::make_shared<std::optional<int>>();
  AddCrcOption(command, *crcIndex, "the checksum to read (crc8 unless given)");
  return [crcIndex](const GlobalOptions& global) { return RunCrc(*crcIndex, global); };
}

const bool kRegistered = RegisterCommand({"crc", "read the checksum the chip holds (CRC8 unless told)", DefineCrc});

}  // namespace
}  // namespace qx::cli
