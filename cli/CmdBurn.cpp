// qxprog burn: loads a firmware file and burns it as the firmware page's Burn
// button does, on the board the options select, or on many boards at once.
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/OpenedBoard.h"
#include "cli/TerminalFwView.h"
#include "cli/OfflinePage.h"
#include "cli/ProductionRun.h"
#include "image/FirmwareFile.h"
#include "production/ImageFacts.h"
#include "programming/FirmwareBurn.h"

namespace qx::cli {
namespace {

const std::vector<std::string> kFixedByJob = {"FILE", "--mem", "--crc", "--backup"};

int RunBurn(const ProductionArgs& args, const CLI::App& command, const GlobalOptions& global) {
  if (const std::string fixed = OptionAgainstJob(command, kFixedByJob); !fixed.empty())
    return UsageError("burn", fixed + " contradicts --job: the job fixes it");
  if (!args.jobFile.empty() && !args.all) return UsageError("burn", "--job burns in production: add --all");
  if (args.jobFile.empty() && args.firmwareFile.empty()) return UsageError("burn", "FILE is required, or --job FILE");
  if (args.all || !args.records.empty() || !args.recordsDb.empty() || args.json) return RunProduction(args, global);
  auto board = OpenSelectedBoard(global);
  if (!board) return kExitFailed;
  // Told before the burn, as the page's Open shows the image before Burn is pressed.
  if (const ImageFacts facts = ReadImageFacts(args.firmwareFile); facts.loaded && !facts.versionMarker)
    std::cerr << "qxprog: warning: " << args.firmwareFile << ": " << kNoVersionMarkerText << std::endl;
  TerminalFwView view;
  FwBurnRequest request{args.firmwareFile, board->descriptor.bcdDevice, {}};
  request.options = {args.options.memIndex, args.options.crcIndex, args.options.backup};
  const FwBurnResult result =
      BurnFirmwareImage(board->session->Device(), board->session->Waits(), view, request);
  // "Please select a file" alone does not say that the name is what was refused.
  if (result.imageLength == 0 && FirmwareFormatOf(LowerExtension(args.firmwareFile)) == FirmwareFormat::kOther)
    std::cerr << "qxprog: " << args.firmwareFile << ": " << kNotFirmwareText << "\n";
  return result.Completed() ? kExitOk : kExitFailed;
}

CommandRun DefineBurn(CLI::App& command) {
  auto args = std::make_shared<ProductionArgs>();
  auto& production = *args;
  command.add_option("FILE", production.firmwareFile, "the firmware file (.hex, .bin or .txt); not with --job");
  AddJobOption(command, production);
  AddMemOption(command, production.options.memIndex);
  AddCrcOption(command, production.options.crcIndex, "the checksum the burn writes (crc8 unless given)");
  command.add_flag("--backup", production.options.backup, "burn the backup area instead of the main one");
  AddProductionOptions(command, production);
  command.add_flag("--all", production.all,
                   "burn every board present (or each one --device names) in parallel; "
                   "the memory size follows each board's chip unless --mem is given");
  return [args, &command](const GlobalOptions& global) { return RunBurn(*args, command, global); };
}

const bool kRegistered = RegisterCommand(
    {"burn", "burn a firmware file (.hex, .bin or .txt); the memory size follows the chip unless given", DefineBurn});

}  // namespace
}  // namespace qx::cli
