// qxprog burn: loads a firmware file and burns it as the firmware page's Burn
// button does, on the board the options select.
#include "cli/FwBoardPage.h"
#include "image/MemorySizes.h"

namespace qx::cli {
namespace {

int RunBurn(CommandContext& context);
const CommandInfo kBurn{"burn", "FILE [--mem 24K|32K|36K|54K|64K|64K+192K] [--crc crc8|crc32] [--backup]",
                        "burn a firmware file (.hex, .bin or .txt); the memory size follows the chip unless given",
                        RunBurn};
const bool kRegistered = RegisterCommand(kBurn);

struct BurnArgs {
  std::string file;
  std::optional<int> memIndex;
  std::optional<int> crcIndex;
  bool backup = false;
};

// Empty on success, else what is wrong with the arguments.
std::string ParseBurnArgs(const std::vector<std::string>& args, BurnArgs& parsed) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--backup") {
      parsed.backup = true;
    } else if (arg == "--mem" || arg == "--crc") {
      if (i + 1 >= args.size()) return arg + " needs a value";
      const std::string& value = args[++i];
      if (arg == "--mem" && !(parsed.memIndex = MemIndexFromLabel(value)))
        return "--mem takes 24K, 32K, 36K, 54K, 64K or 64K+192K, got \"" + value + "\"";
      if (arg == "--crc" && !(parsed.crcIndex = CrcIndexFromName(value)))
        return "--crc takes crc8 or crc32, got \"" + value + "\"";
    } else if (arg.starts_with("--") || !parsed.file.empty()) {
      return "unexpected argument \"" + arg + "\"";
    } else {
      parsed.file = arg;
    }
  }
  return parsed.file.empty() ? "FILE is required" : "";
}

int RunBurn(CommandContext& context) {
  BurnArgs args;
  if (const std::string error = ParseBurnArgs(context.args, args); !error.empty()) return UsageError(kBurn, error);
  auto board = OpenFwBoardPage(context.global);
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

}  // namespace
}  // namespace qx::cli
