// qxprog burn: loads a firmware file and burns it as the firmware page's Burn
// button does, on the board the options select.
#include <CLI/CLI.hpp>

#include "cli/FwBoardPage.h"
#include "image/MemorySizes.h"

namespace qx::cli {
namespace {

struct BurnArgs {
  std::string file;
  std::optional<int> memIndex;
  std::optional<int> crcIndex;
  bool backup = false;
};

int RunBurn(const BurnArgs& args, const GlobalOptions& global) {
  auto board = OpenFwBoardPage(global);
  if (!board) return kExitFailed;
  CFWUpdate& page = *board->page;
  if (args.memIndex)
    page.OnCbnSelchangeMemSize(*args.memIndex, kMemorySizes[static_cast<std::size_t>(*args.memIndex)].label);
  if (args.crcIndex) page.OnCbnSelchangeCrc(*args.crcIndex);
  if (args.backup) page.OnCbnSelchangeBurnType(1);
  page.OnBnClickedOpen(args.file);
  page.OnBnClickedBurn();
  page.JoinBurn();
  return board->view.BurnOutcome().value_or(false) ? kExitOk : kExitFailed;
}

CommandRun DefineBurn(CLI::App& command) {
  auto args = std::make_shared<BurnArgs>();
  command.add_option("FILE", args->file, "the firmware file (.hex, .bin or .txt)")->required();
  AddMemOption(command, args->memIndex);
  AddCrcOption(command, args->crcIndex, "the checksum the burn writes (crc8 unless given)");
  command.add_flag("--backup", args->backup, "burn the backup area instead of the main one");
  return [args](const GlobalOptions& global) { return RunBurn(*args, global); };
}

const bool kRegistered = RegisterCommand(
    {"burn", "burn a firmware file (.hex, .bin or .txt); the memory size follows the chip unless given", DefineBurn});

}  // namespace
}  // namespace qx::cli
