// qxprog crc: reads the checksum the chip holds as the Get Crc button does.
#include "cli/FwBoardPage.h"

namespace qx::cli {
namespace {

int RunCrc(CommandContext& context);
const CommandInfo kCrc{"crc", "[--crc crc8|crc32]", "read the checksum the chip holds (CRC8 unless told)", RunCrc};
const bool kRegistered = RegisterCommand(kCrc);

int RunCrc(CommandContext& context) {
  std::optional<int> crcIndex;
  const auto& args = context.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--crc") return UsageError(kCrc, "unexpected argument \"" + args[i] + "\"");
    if (i + 1 >= args.size()) return UsageError(kCrc, "--crc needs a value");
    crcIndex = CrcIndexFromName(args[++i]);
    if (!crcIndex) return UsageError(kCrc, "--crc takes crc8 or crc32, got \"" + args[i] + "\"");
  }
  auto board = OpenFwBoardPage(context.global);
  if (!board) return kExitFailed;
  if (crcIndex) board->page->OnCbnSelchangeCrc(*crcIndex);
  const std::size_t before = board->view.Log().size();
  board->page->OnBnClickedGetCrc();
  return board->view.Log().substr(before).starts_with("Read the Crc: ") ? kExitOk : kExitFailed;
}

}  // namespace
}  // namespace qx::cli
